// The command line read and handed to its command; the help and the version.
#include "cli/cli.h"

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/html_report.h"
#include "cli/output.h"

namespace qm {

namespace {

std::string Usage(const CliTexts& t, bool offline) {
  return FormatText(t.usage,
                    {kCliVersion, offline ? t.usage_offline_backup : t.usage_windows_backup}) +
         (offline ? t.usage_offline_end : t.usage_windows_end);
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
      return {.exit_code = kExitClear, .out = Usage(t, env.offline)};
    case Action::kVersion:
      return {.exit_code = kExitClear, .out = std::string("quillmar-cli ") + kCliVersion + "\n"};
    case Action::kNoCommand:
      return {.exit_code = kExitError, .err = Usage(t, env.offline)};
    case Action::kError:
      return run.Fail(o, Printable(parsed.error));
    case Action::kRun:
      break;
  }
  // Reads files only: no registry, so no lock.
  if (o.command == "report") return Report(run, o);
  // Two runs at once would load the same users' hives under the same names, and each unloads
  // what it loaded: the second waits for the first.
  std::shared_ptr<void> lock;
  if (run.env.lock_run && !(lock = run.env.lock_run()))
    return run.Fail(o, FormatText(t.another_run, {std::to_string(kRunLockWaitSeconds)}));
  CliOptions with_user = o;
  if (!with_user.user && !env.default_user.empty() && env.default_user != "current")
    with_user.user = env.default_user;
  // A management agent runs us as SYSTEM: the people locked out are the profiles' owners.
  if (!with_user.user && env.runs_as_system && !env.offline && o.command != "undo") {
    with_user.user = "all";
    run.system_took_all = true;
  }
  if (o.command == "undo") return Undo(run, with_user);
  CliResult r = o.command == "status" ? Status(run, with_user) : Fix(run, with_user);
  if (o.report) WriteRunPage(run, o, r);
  return r;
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
  CliResult r{.exit_code = kExitError, .err = std::string("quillmar-cli: ") + message + "\n"};
  if (json)
    r.out = std::string("{\n  \"tool\": \"quillmar-cli\",\n  \"error\": \"") + message +
            "\",\n  \"exit_code\": 2\n}\n";
  r.summary = std::string("Quillmar: ") + FormatText(TextsFor(language).sum_failed, {message});
  if (!json) r.out = r.summary + "\n";
  return r;
}

}  // namespace qm
