// The command line read and handed to its command; the help and the version.
#include "cli/cli.h"

#include <optional>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/html_report.h"
#include "cli/output.h"
#include "platform/text_util.h"

namespace qm {

namespace {

CliResult Said(int exit_code, std::string out, std::string err) {
  CliResult r;
  r.exit_code = exit_code;
  r.out = std::move(out);
  r.err = std::move(err);
  return r;
}

std::string Usage(const CliTexts& t, bool offline) {
  // --event-log is taken offline too (scripts are shared with Windows) but does nothing there.
  return FormatText(t.usage,
                    {kCliVersion, offline ? t.usage_offline_backup : t.usage_windows_backup,
                     offline ? "" : t.usage_windows_status}) +
         (offline ? t.usage_offline_end : t.usage_windows_end);
}

// The event a finished run writes, if any. A dry run changed nothing and is looked at on a
// screen; the merge of reports is not about this PC.
std::optional<RunEvent> EventOf(const CliOptions& o, const CliResult& r) {
  const bool fix = o.command == "fix";
  if (o.command == "status" ? !o.event_log : !(fix || o.command == "undo") || o.dry_run)
    return std::nullopt;
  if (r.exit_code == kExitError) return RunEvent::kFailed;
  if (r.came_back || (fix && r.exit_code == kExitCameBack)) return RunEvent::kCameBack;
  // fix exits 1 when something it could not clear still disables a feature.
  if (r.exit_code == kExitDisabled) return RunEvent::kFound;
  return o.command == "status" ? RunEvent::kClear : RunEvent::kFixed;
}

// The run's line for the event: its summary, or (a run that ended before it had one) the last
// line it printed, or the first of its error.
std::string EventSummary(const CliResult& r) {
  if (!r.summary.empty()) return r.summary;
  if (!r.err.empty()) return r.err.substr(0, r.err.find('\n'));
  const size_t end = r.out.find_last_not_of("\r\n");
  if (end == std::string::npos) return {};
  const size_t newline = r.out.find_last_of('\n', end);
  const size_t start = newline == std::string::npos ? 0 : newline + 1;
  return r.out.substr(start, end + 1 - start);
}

CliResult RunCommand(RunContext& run, const CliOptions& o, const CliTexts& t) {
  // Two runs at once would load the same users' hives under the same names, and each unloads
  // what it loaded: the second waits for the first.
  std::shared_ptr<void> lock;
  if (run.env.lock_run && !(lock = run.env.lock_run()))
    return run.Fail(o, FormatText(t.another_run, {std::to_string(kRunLockWaitSeconds)}));
  // Nobody is signed in to an offline Windows: "current" would mean the rescue system's user.
  if (run.env.offline && o.user && AsciiLower(*o.user) == "current")
    return run.Fail(o, t.user_current_offline);
  CliOptions with_user = o;
  if (!with_user.user && !run.env.default_user.empty() && run.env.default_user != "current")
    with_user.user = run.env.default_user;
  // A management agent runs us as SYSTEM: the people locked out are the profiles' owners.
  if (!with_user.user && run.env.runs_as_system && !run.env.offline && o.command != "undo") {
    with_user.user = "all";
    run.system_took_all = true;
  }
  if (o.command == "undo") return Undo(run, with_user);
  CliResult r = o.command == "status" ? Status(run, with_user) : Fix(run, with_user);
  if (o.report) WriteRunPage(run, o, r);
  return r;
}

}  // namespace

CliResult RunCli(const std::vector<std::string>& args, const CliEnvironment& env) {
  using Action = ParsedArguments::Action;
  const ParsedArguments parsed = ParseArguments(args, env.language);
  const CliOptions& o = parsed.options;
  const CliTexts& t = TextsFor(parsed.language);
  RunContext run(env, parsed.language);
  switch (parsed.action) {
    case Action::kHelp:
      return Said(kExitClear, Usage(t, env.offline), {});
    case Action::kVersion:
      return Said(kExitClear, std::string("quillmar-cli ") + kCliVersion + "\n", {});
    case Action::kNoCommand:
      return Said(kExitError, {}, Usage(t, env.offline));
    case Action::kError:
      return run.Fail(o, Printable(parsed.error));
    case Action::kRun:
      break;
  }
  // Reads files only: no registry, so no lock, and nothing of this PC to log.
  if (o.command == "report") return Report(run, o);
  CliResult result = RunCommand(run, o, t);
  if (env.report_event)
    if (const std::optional<RunEvent> kind = EventOf(o, result))
      env.report_event(*kind, EventSummary(result), result.out + result.err);
  return result;
}

CliResult FailBeforeRun(const ParsedArguments& parsed, const std::string& message) {
  static const CliEnvironment kNoEnvironment;
  return RunContext(kNoEnvironment, parsed.language).Fail(parsed.options, message);
}

CliResult OutOfMemory(const std::vector<std::string>& args, CliLanguage language) {
  // No memory to spare: only the words of the line, and texts that are already there.
  bool json = false;
  for (const std::string& a : args) {
    if (a == "--json") json = true;
    if (a == "es") language = CliLanguage::kSpanish;
    if (a == "en") language = CliLanguage::kEnglish;
  }
  const char* message = TextsFor(language).out_of_memory;
  CliResult r = Said(kExitError, {}, std::string("quillmar-cli: ") + message + "\n");
  if (json)
    r.out = std::string("{\n  \"tool\": \"quillmar-cli\",\n  \"error\": \"") + message +
            "\",\n  \"exit_code\": 2\n}\n";
  r.summary = std::string("Quillmar: ") + FormatText(TextsFor(language).sum_failed, {message});
  if (!json) r.out = r.summary + "\n";
  return r;
}

}  // namespace qm
