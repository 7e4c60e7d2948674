// Group Policy's registry files (Registry.pol, the "PReg" format): the bytes "PReg", version 1
// as a little-endian uint32, then entries [key;value;type;size;data] where the brackets and
// semicolons are UTF-16LE characters, key and value are UTF-16LE strings each ending in a zero
// character, type and size are little-endian uint32, and data is `size` raw bytes. Keys have
// no root: a Machine\Registry.pol's lie under HKEY_LOCAL_MACHINE, a User\Registry.pol's under
// HKEY_CURRENT_USER.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm {

struct PolEntry {
  std::u16string key;    // as stored, without its terminating zero
  std::u16string value;  // the value name, or a marker such as "**del.Name"
  uint32_t type = 0;     // the registry's type numbers
  std::vector<uint8_t> data;
  size_t offset = 0;  // where its '[' lies in the file it was read from (0 for one made in code)
};

enum class PolProblem {
  kBadHeader,         // not "PReg" followed by version 1
  kTruncated,         // the file ends inside an entry
  kSizePastEnd,       // an entry's size reaches past the end of the file
  kMissingSeparator,  // '[', ';' or ']' is not where the format puts it
};

struct PolError {
  PolProblem problem = PolProblem::kBadHeader;
  size_t offset = 0;  // byte offset: the header field, the separator or character expected,
                      // the size field that is too large
};

// The file's entries in order, or nullopt (and the first problem, in *error) for a file that is
// damaged anywhere: nothing is guessed. A file of the header alone has no entries.
std::optional<std::vector<PolEntry>> ReadRegistryPol(const std::vector<uint8_t>& bytes,
                                                     PolError* error);

// The file of these entries. Whatever ReadRegistryPol accepts, this writes back byte for byte
// (the format has a single way to write each entry).
std::vector<uint8_t> WriteRegistryPol(const std::vector<PolEntry>& entries);

}  // namespace qm
