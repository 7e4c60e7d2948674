/*
 * Checks before a run that the log file can be appended to. Later it appends one line per change,
 * each opened by the same time, computer and user.
 */
#include "cli/log.h"

namespace qm {

std::optional<CliResult> CheckLog(const RunContext& run, const CliOptions& o) {
  // A dry run changes nothing, so it neither checks nor creates the log.
  if (!o.log || o.dry_run) return std::nullopt;
  std::string error;
  if (!run.env.append_file(run.env.absolute_path(*o.log), {}, &error))
    return run.Fail(o, FormatText(run.t.log_failed, {FileErrorText(run.t, error)}) + " " +
                           run.t.nothing_changed);
  return std::nullopt;
}

std::string AppendLog(const RunContext& run, const CliOptions& o,
                      const std::vector<LogLine>& lines) {
  if (!o.log || lines.empty()) return {};
  const CliEnvironment& env = run.env;
  const std::string head = env.local_time() + " | " + env.computer + " | " + env.user + " | ";
  std::string text;
  // Every line ends in \r\n, whatever the platform.
  for (const LogLine& l : lines)
    text += head + l.location + " | " + l.before + " -> " + l.after + " | " + l.outcome + "\r\n";
  std::string error;
  return env.append_file(env.absolute_path(*o.log), text, &error) ? std::string() : error;
}

}  // namespace qm
