// Feeds random bytes to the backup reader as a .reg file, and whatever it accepts through undo's
// check against the known locations, and its comments through the reader of the Group Policy
// file records: no crash, no read outside the bytes. What it accepts must survive being written
// and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "policy/local_policy.h"
#include "policy/reg_file.h"
#include "policy/undo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  qm::RegFileError error{};
  std::vector<std::string> comments;
  const auto entries = qm::ReadRegFile(bytes, &error, &comments);
  if (!entries) return 0;
  qm::PlanUndo(*entries);
  for (const std::string& c : comments) {
    const qm::PolCopyLineRead read = qm::ReadPolCopyLine(c);
    if (!read.record) continue;
    const qm::PolCopyLineRead again = qm::ReadPolCopyLine(qm::PolCopyLine(*read.record));
    if (!again.record || again.record->file.Tag() != read.record->file.Tag() ||
        again.record->copy_name != read.record->copy_name ||
        again.record->original != read.record->original)
      std::abort();
  }
  const auto again = qm::ReadRegFile(qm::WriteRegFile(*entries), &error);
  if (!again || again->size() != entries->size()) std::abort();
  for (size_t i = 0; i < entries->size(); ++i) {
    const qm::RegFileEntry& a = (*entries)[i];
    const qm::RegFileEntry& b = (*again)[i];
    if (a.key != b.key || a.value != b.value || !(a.data == b.data)) std::abort();
  }
  return 0;
}
