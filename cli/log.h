// The technician's log (--log FILE): one line per change a fix or undo made or tried.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "cli/run_context.h"

namespace qm {

// One change, as the log keeps it.
struct LogLine {
  std::string location, before, after, outcome;
};

// Before anything changes: the log can be opened for appending where it is (it is made when
// missing), so that no change goes unlogged for want of a writable log. The failure to return
// when it cannot.
std::optional<CliResult> CheckLog(const RunContext& run, const CliOptions& o);

// Appends one line per change, all in one write: local time, computer, user, location,
// before -> after, outcome. An empty result, or the reason it failed.
std::string AppendLog(const RunContext& run, const CliOptions& o,
                      const std::vector<LogLine>& lines);

}  // namespace qm
