// Feeds random bytes to the Group Policy registry file reader, and whatever it accepts through
// the cleanup of our settings under both roots: no crash, no read outside the bytes. What it
// accepts must be written back byte for byte, read again to the same entries, and a cleaned
// file must read back as the entries it kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "policy/pol_cleanup.h"
#include "policy/registry_pol.h"

namespace {

bool SameEntries(const std::vector<qm::PolEntry>& a, const std::vector<qm::PolEntry>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].key != b[i].key || a[i].value != b[i].value || a[i].type != b[i].type ||
        a[i].data != b[i].data)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  qm::PolError error{};
  const auto entries = qm::ReadRegistryPol(bytes, &error);
  if (!entries) {
    if (error.offset > bytes.size()) std::abort();
    return 0;
  }
  const std::vector<uint8_t> written = qm::WriteRegistryPol(*entries);
  if (written != bytes) std::abort();
  const auto again = qm::ReadRegistryPol(written, &error);
  if (!again || !SameEntries(*entries, *again)) std::abort();
  for (qm::PolScope scope : {qm::PolScope::kMachine, qm::PolScope::kUser}) {
    const qm::PolCleanup cleaned =
        qm::CleanRegistryPol(*entries, scope, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    if (cleaned.kept.size() + cleaned.removed.size() != entries->size()) std::abort();
    const auto kept = qm::ReadRegistryPol(qm::WriteRegistryPol(cleaned.kept), &error);
    if (!kept || !SameEntries(*kept, cleaned.kept)) std::abort();
  }
  return 0;
}
