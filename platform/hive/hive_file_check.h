// Whether a hive file may be opened: a whole hive whose latest changes are all in it. Windows
// writes a hive's changes to its logs (NAME.LOG1, NAME.LOG2) first and into the hive itself
// later, counting each write in the hive's header: the first sequence number goes up when a
// write begins, the second when it ends. A hive whose two numbers differ was cut off mid-write,
// and a log with a higher number holds changes the hive lacks; both are Windows' to finish
// (hivex cannot replay a log), and changing such a hive would lose those changes or mix them up.
#pragma once
#include <optional>
#include <string>

namespace qm::hive {

struct HiveProblem {
  long code;            // kHiveCannotOpen, kHiveDamaged or kHiveNotClean (hive_errors.h)
  std::string message;  // names the file, says what is wrong and, where it can, what to do
};

// Reads the header of the hive file at `path` (and of its logs, found beside it without regard
// to case) and says why it must not be opened: it cannot be read, it is too short, not a hive,
// cut short, or its header checksum is wrong (kHiveDamaged); or, unless `allow_unclean`, Windows
// did not finish writing it (kHiveNotClean). nullopt when it may be opened.
std::optional<HiveProblem> CheckHiveFile(const std::string& path, bool allow_unclean);

}  // namespace qm::hive
