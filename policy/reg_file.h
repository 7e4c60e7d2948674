// Registry editor files (.reg) of the kind our backups are: "Windows Registry Editor Version
// 5.00", UTF-16LE with a byte-order mark, CRLF line ends; keys in brackets, values as quoted
// strings, dword:, hex: and hex(N): with the editor's escapes and continued lines.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace qm {

struct RegFileEntry {
  std::string key;    // "HKEY_CURRENT_USER\key\path", as written in the file
  std::string value;  // the value's name
  RegValue data;
  // Written as a key line with no value below it (`value` and `data` unused): the key is there,
  // empty. Never read back: ReadRegFile takes such a line as nothing to set.
  bool key_only = false;
};

// The bytes of a .reg file that sets these values (and makes the key_only keys); consecutive
// entries of the same key share one key line, and a value of empty name is the key's default (@).
// Strings that the quoted form cannot hold exactly (no single terminating zero, a zero or a line
// break inside) are written as hex(1): so every byte comes back. Each of `comments` becomes a line
// "; TEXT" after the header (the registry editor skips such lines); a comment must hold no line
// break.
std::vector<uint8_t> WriteRegFile(const std::vector<RegFileEntry>& entries,
                                  const std::vector<std::string>& comments = {});

enum class RegFileProblem {
  kNotUnicode,  // no UTF-16LE byte-order mark, or an odd number of bytes
  kNoHeader,    // the first line is not the version 5.00 header
  kBadKey,      // a key line that is not [HKEY_CURRENT_USER\...], [HKEY_LOCAL_MACHINE\...] or
                //   [HKEY_USERS\...]
  kDeletion,    // [-key] or "value"=-: our backups never delete
  kOutsideKey,  // a value before the first key line
  kBadLine,     // a line that is neither a key, a value, a comment nor blank
  kBadData,     // a value whose data cannot be read
  kDuplicate,   // the same value twice
  kTooLarge,    // more than kMaxRegFileBytes: no backup of ours comes near it
};

// A backup holds a few dozen values of at most 64 KiB each; the registry editor's own export of
// a whole hive can be larger, but is not ours to read.
constexpr size_t kMaxRegFileBytes = 16 * 1024 * 1024;

struct RegFileError {
  RegFileProblem problem;
  int line;  // 1-based line of the file where it was found
};

// Reads our .reg subset. Nothing else is accepted: on any problem it returns nullopt and says
// what and where in *error. When `comments` is given, it receives the text of every comment line
// in file order, after the ';' and the blanks that follow it.
std::optional<std::vector<RegFileEntry>> ReadRegFile(const std::vector<uint8_t>& bytes,
                                                     RegFileError* error,
                                                     std::vector<std::string>* comments = nullptr);

}  // namespace qm
