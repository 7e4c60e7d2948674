// Feeds random bytes to the backup reader as a .reg file, and whatever it accepts through undo's
// check against the known locations: no crash, no read outside the bytes. What it accepts must
// survive being written and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "policy/undo.h"
#include "policy/reg_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  qm::RegFileError error{};
  const auto entries = qm::ReadRegFile(bytes, &error);
  if (!entries) return 0;
  qm::PlanUndo(*entries);
  const auto again = qm::ReadRegFile(qm::WriteRegFile(*entries), &error);
  if (!again || again->size() != entries->size()) std::abort();
  for (size_t i = 0; i < entries->size(); ++i) {
    const qm::RegFileEntry& a = (*entries)[i];
    const qm::RegFileEntry& b = (*again)[i];
    if (a.key != b.key || a.value != b.value || !(a.data == b.data)) std::abort();
  }
  return 0;
}
