/*
 * Builds the elevated worker's argument list, checks it when the worker reads it back, and packs
 * the worker's outcome into a process exit code. WorkerArguments and WorkerCommandLine write the
 * switch, the SID and a comma-separated feature list in the form ParseWorkerArguments accepts.
 * IsWorkerCall looks only at the switch. WorkerExitCode and ReadWorkerExitCode use the bit layout
 * below, and the reader turns any code that does not fit it into kUnknown with no failed features.
 */
#include "app/worker_args.h"

#include <algorithm>

#include "policy/locations.h"
#include "policy/users.h"

namespace qm {

const char kWorkerSwitch[] = "--quillmar-repair-worker";

namespace {

// The exit code: a mark that it is ours in bits 16 to 19 (a crash's code, or 1 from a program
// that is not us, never reads as a result), the status above them, failed features below.
constexpr unsigned long kMark = 0xA0000;
constexpr unsigned long kMarkMask = 0xF0000;
constexpr int kStatusShift = 20;

// Takes one or two digits with no leading zero, so "7" and "12" pass while "", "07", "+3" and
// "123" fail, and the value must lie in 1 to kFeatureCount.
std::optional<int> Feature(const std::string& word) {
  if (word.empty() || word.size() > 2 || word[0] == '0') return std::nullopt;
  int n = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > kFeatureCount) return std::nullopt;
  return n;
}

}  // namespace

std::vector<std::string> WorkerArguments(const WorkerRequest& request) {
  std::string list;
  // {1, 3, 9} gives "1,3,9"; an empty list gives "", which the parser rejects.
  for (int f : request.features) list += (list.empty() ? "" : ",") + std::to_string(f);
  return {kWorkerSwitch, request.sid, list};
}

std::string WorkerCommandLine(const WorkerRequest& request) {
  std::string line;
  for (const std::string& a : WorkerArguments(request)) line += (line.empty() ? "" : " ") + a;
  return line;
}

bool IsWorkerCall(const std::vector<std::string>& args) {
  return !args.empty() && args[0] == kWorkerSwitch;
}

std::optional<WorkerRequest> ParseWorkerArguments(const std::vector<std::string>& args) {
  if (args.size() != 3 || args[0] != kWorkerSwitch) return std::nullopt;
  WorkerRequest request;
  // Only the canonical upper-case form: that is what HKEY_USERS and ProfileList name.
  if (args[1].size() > 184 || args[1].rfind("S-", 0) != 0 || !IsSid(args[1]) ||
      KindOfSid(args[1]) != AccountKind::kPerson)
    return std::nullopt;
  request.sid = args[1];
  const std::string& list = args[2];
  size_t start = 0;
  // The loop reads one more word after the last comma. An empty list, a trailing comma or "1,,2"
  // therefore yields an empty word, and that rejects the whole request, as does a repeated
  // feature.
  while (start <= list.size()) {
    const size_t comma = std::min(list.find(',', start), list.size());
    const std::optional<int> f = Feature(list.substr(start, comma - start));
    if (!f || std::count(request.features.begin(), request.features.end(), *f)) return std::nullopt;
    request.features.push_back(*f);
    start = comma + 1;
  }
  std::sort(request.features.begin(), request.features.end());
  return request;
}

unsigned long WorkerExitCode(const WorkerResult& result) {
  // kDone (0) with features 1 and 3 failed gives 0xA0000 | 0x5 = 0xA0005; kNoBackup (2) gives
  // 0xA0000 | 0x200000 = 0x2A0000.
  unsigned long code = kMark | (static_cast<unsigned long>(result.status) << kStatusShift);
  for (int f : result.failed)
    if (f >= 1 && f <= kFeatureCount) code |= 1ul << (f - 1);
  return code;
}

WorkerResult ReadWorkerExitCode(unsigned long code) {
  WorkerResult result;
  const unsigned long status = code >> kStatusShift;
  const unsigned long features = code & 0xFFFF;
  // The result stays kUnknown when the mark is missing, the status is kUnknown or above, a bit
  // above kFeatureCount is set, or feature bits come with a status other than kDone.
  if ((code & kMarkMask) != kMark || status >= WorkerResult::kUnknown ||
      (features >> kFeatureCount) != 0 || (status != WorkerResult::kDone && features != 0))
    return result;
  result.status = static_cast<WorkerResult::Status>(status);
  for (int f = 1; f <= kFeatureCount; ++f)
    if (code & (1ul << (f - 1))) result.failed.push_back(f);
  return result;
}

}  // namespace qm
