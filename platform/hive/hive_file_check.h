// Whether a hive file may be opened: a whole hive whose latest changes are all in it. Windows
// writes a hive's changes to its logs (NAME.LOG1, NAME.LOG2) first and into the hive itself
// later, counting each write in the hive's header: the first sequence number goes up when a
// write begins, the second when it ends. A hive whose two numbers differ was cut off mid-write,
// and a log with a higher number holds changes the hive lacks; both are Windows' to finish
// (hivex cannot replay a log), and changing such a hive would lose those changes or mix them up.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/registry.h"

namespace qm::hive {

// What is wrong with a hive, for a front end that says it in its own words.
enum class HiveTrouble {
  kCannotRead,          // detail: the system's reason
  kEmpty,               // the file is empty
  kNotAHive,            // it does not begin with "regf"
  kTooShort,            // first: its size, shorter than a header
  kBadChecksum,         // its header's checksum is wrong
  kShorterThanHeader,   // first: its size, second: the size its header describes
  kUnreadable,          // hivex cannot read it; detail: the system's reason
  kPartUnreadable,      // hivex cannot read a part of it; detail: the system's reason
  kNotSavedCompletely,  // first and second: the two sequence numbers of its header
  kLogNewer,            // detail: the log's file name; first: its sequence, second: the hive's
};

struct HiveProblem {
  long code;            // kHiveCannotOpen, kHiveDamaged or kHiveNotClean (hive_errors.h)
  std::string message;  // names the file, says what is wrong and, where it can, what to do
  HiveTrouble trouble = HiveTrouble::kCannotRead;
  std::string path;    // the hive file
  std::string detail;  // see HiveTrouble
  uint64_t first = 0;
  uint64_t second = 0;
};

// The RegistryError of a hive that is refused or damaged, with the problem in parts.
class HiveError : public RegistryError {
 public:
  HiveError(std::string value_name, HiveProblem problem)
      : RegistryError(std::move(value_name), problem.code, problem.message),
        problem_(std::move(problem)) {}
  const HiveProblem& problem() const { return problem_; }

 private:
  HiveProblem problem_;
};

// Reads the header of the hive file at `path` (and of its logs, found beside it without regard
// to case) and says why it must not be opened: it cannot be read, it is too short, not a hive,
// cut short, or its header checksum is wrong (kHiveDamaged); or, unless `allow_unclean`, Windows
// did not finish writing it (kHiveNotClean). nullopt when it may be opened.
std::optional<HiveProblem> CheckHiveFile(const std::string& path, bool allow_unclean);

}  // namespace qm::hive
