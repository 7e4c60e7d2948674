// The history of fixes as any bytes may make it (a line cut short by a full disk, a hand edit,
// another program's file): parsed, searched for a place, and written back line by line. No
// crash, every entry kept has a valid date and a place, and each line written parses again to
// the same entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cli/history.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  size_t skipped = 0;
  const std::vector<qm::HistoryEntry> entries = qm::ParseHistory(bytes, &skipped);
  for (const qm::HistoryEntry& e : entries) {
    if (e.place.empty() || !qm::DayNumber(e.time)) std::abort();
    const std::string line = qm::HistoryLine(e);
    size_t again_skipped = 0;
    const auto again = qm::ParseHistory({line.begin(), line.end()}, &again_skipped);
    if (again.size() != 1 || again_skipped != 0) std::abort();
    // What was read is valid UTF-8 (the parser takes nothing else): it goes back unchanged.
    if (again[0].time != e.time || again[0].user != e.user || again[0].place != e.place ||
        again[0].data != e.data)
      std::abort();
    (void)qm::FindCleared(entries, e.user, e.place);
  }
  return 0;
}
