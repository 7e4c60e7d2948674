// The command line of our elevated worker and its exit status. The worker is Quillmar.exe itself
// started with a private switch, an administrator's rights and only two arguments: the SID of
// the person whose hive it works on and the features to fix. Whoever can start it can type any
// arguments, so every one is checked before anything is read.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace qm {

extern const char kWorkerSwitch[];

struct WorkerRequest {
  std::string sid;            // a person's SID (S-1-5-21-..., S-1-12-1-...)
  std::vector<int> features;  // 1 to 12, ascending, each once
};

// The arguments after the program's name: the switch, the SID, the features ("1,3,9").
std::vector<std::string> WorkerArguments(const WorkerRequest& request);
// The same as one command line for ShellExecuteEx (no part needs quoting).
std::string WorkerCommandLine(const WorkerRequest& request);

// True when the arguments start with the worker's switch: the program is to act as the worker,
// whether or not the rest is acceptable.
bool IsWorkerCall(const std::vector<std::string>& args);
// The request, or nullopt when the arguments are anything but exactly the switch, a person's
// SID and a list of feature numbers 1 to 12 written plainly (no sign, no leading zero, no
// blanks), none twice.
std::optional<WorkerRequest> ParseWorkerArguments(const std::vector<std::string>& args);

// How the worker ended, carried in its exit code.
struct WorkerResult {
  enum Status { kDone, kRefusedArguments, kNoBackup, kNoHive, kUnknown };
  Status status = kUnknown;
  std::vector<int> failed;  // kDone: the features some change of which was refused
};
unsigned long WorkerExitCode(const WorkerResult& result);
WorkerResult ReadWorkerExitCode(unsigned long code);

}  // namespace qm
