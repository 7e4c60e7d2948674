// quillmar-cli's commands, each in a file of its own: status reports, fix clears (after a
// backup), undo puts a backup back, report merges many PCs' status or fix documents.
#pragma once
#include "cli/run_context.h"

namespace qm {

CliResult Status(RunContext& run, const CliOptions& o);
CliResult Fix(RunContext& run, const CliOptions& o);
CliResult Undo(RunContext& run, const CliOptions& o);
CliResult Report(RunContext& run, const CliOptions& o);

}  // namespace qm
