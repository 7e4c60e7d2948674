// The one event each run reports for the system's event log: which kind for which run, and that
// it carries the run's summary line and its whole output.
#include "tests/cli/cli_fixture.h"

namespace qm {
namespace {
using namespace cli_fixture;

// One captured call of the report_event hook: the event's kind, the summary line it was given and
// the details text.
struct Reported {
  RunEvent kind;
  std::string summary;
  std::string details;
};

// Turns a kind into a word, so a failed comparison prints "found" or "came back" and not an enum
// number; "?" covers any value outside the five cases.
const char* Name(RunEvent kind) {
  switch (kind) {
    case RunEvent::kClear:
      return "clear";
    case RunEvent::kFound:
      return "found";
    case RunEvent::kFixed:
      return "fixed";
    case RunEvent::kCameBack:
      return "came back";
    case RunEvent::kFailed:
      return "failed";
  }
  return "?";
}

// The line an agent shows: the last one printed, or the error of a run that printed nothing.
std::string LineShown(const CliResult& r) {
  // A summary the run set itself comes first. Otherwise a run with empty stdout shows its first
  // stderr line, and any other run shows its last non-empty stdout line. For out "a\nb\n\n" the
  // trailing newlines are trimmed to "a\nb" and "b" is returned. When no newline is left, npos + 1
  // wraps to 0 and the whole text is returned.
  if (!r.summary.empty()) return r.summary;
  if (r.out.empty()) return r.err.substr(0, r.err.find('\n'));
  std::string out = r.out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out.substr(out.find_last_of('\n') + 1);
}

// The per-user DisableTaskmgr value that most setups plant, so the run finds it disabled.
const char kTaskMgr[] = CU CV "Policies\\System\\DisableTaskmgr";

TEST(CliEventLog, EachRunReportsOneEventOfItsKind) {
  const std::string backup = std::string(kCurrentFolder) + "backup.reg";
  const std::vector<uint8_t> backup_bytes = Utf16File(
      u"Windows Registry Editor Version 5.00\r\n\r\n"
      u"[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System]\r\n"
      u"\"DisableTaskmgr\"=dword:00000001\r\n");
  // Each Setup picks how a case's Tool is prepared before its single run.
  enum Setup { kCleanPc, kTaskMgrOff, kMachineTaskMgrOff, kWrittenBack, kNoFiles, kBusy, kBackup };
  const struct {
    std::vector<std::string> args;
    Setup setup;
    std::optional<RunEvent> expected;  // nullopt: no event at all
    int exit_code;
  } cases[] = {
      // status only when asked for
      {{"status"}, kTaskMgrOff, std::nullopt, 1},
      {{"status", "--event-log"}, kCleanPc, RunEvent::kClear, 0},
      {{"status", "--event-log"}, kTaskMgrOff, RunEvent::kFound, 1},
      {{"status", "--event-log", "--json"}, kTaskMgrOff, RunEvent::kFound, 1},
      {{"status", "--event-log"}, kBusy, RunEvent::kFailed, 2},
      // fix and undo always
      {{"fix", "--no-backup"}, kTaskMgrOff, RunEvent::kFixed, 0},
      {{"fix", "--no-backup"}, kCleanPc, RunEvent::kFixed, 0},
      // without --deep the machine's value stays, and still disables Task Manager
      {{"fix", "--no-backup", "taskmgr"}, kMachineTaskMgrOff, RunEvent::kFound, 1},
      {{"fix", "--no-backup"}, kWrittenBack, RunEvent::kCameBack, 3},
      {{"fix"}, kNoFiles, RunEvent::kFailed, 2},
      {{"fix", "--no-backup"}, kBusy, RunEvent::kFailed, 2},
      {{"undo", "backup.reg"}, kBackup, RunEvent::kFixed, 0},
      {{"undo", "missing.reg"}, kCleanPc, RunEvent::kFailed, 2},
      // a preview changes nothing; a line that was not understood ran nothing
      {{"fix", "--dry-run"}, kTaskMgrOff, std::nullopt, 0},
      {{"fix", "99"}, kTaskMgrOff, std::nullopt, 2},
      {{"fix", "--help"}, kTaskMgrOff, std::nullopt, 0},
      {{"--version"}, kCleanPc, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    Tool tool;
    std::vector<Reported> reported;
    // Every event goes into reported, so the test catches a second event as well as a missing one.
    tool.env.report_event = [&](RunEvent kind, const std::string& summary,
                                const std::string& details) {
      reported.push_back({kind, summary, details});
    };
    // kWrittenBack and kNoFiles also start disabled, so their fix has a real change to make before
    // it comes back or fails.
    if (c.setup == kTaskMgrOff || c.setup == kWrittenBack || c.setup == kNoFiles)
      tool.registry.typed[kTaskMgr] = Dword(1);
    if (c.setup == kMachineTaskMgrOff) tool.registry.typed[kMachineTaskMgr] = Dword(1);
    // The value is written again while the tool waits after its changes, so the recheck finds it
    // back and the run ends with exit 3 and kCameBack.
    if (c.setup == kWrittenBack)
      tool.while_asleep = [&tool] { tool.registry.typed[kTaskMgr] = Dword(1); };
    if (c.setup == kNoFiles) tool.refuse_files = true;
    // lock_run hands back an empty pointer here, and the case expects kFailed with exit 2.
    if (c.setup == kBusy) tool.env.lock_run = [] { return std::shared_ptr<void>(); };
    if (c.setup == kBackup) tool.files[backup] = backup_bytes;

    const CliResult r = tool.Run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    if (!c.expected) {
      // gtest builds the streamed message only when the check fails, that is when reported is not
      // empty, so reported[0] exists whenever it is read.
      EXPECT_TRUE(reported.empty()) << Name(reported[0].kind);
      continue;
    }
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_STREQ(Name(reported[0].kind), Name(*c.expected));
    // The details must be stdout followed by stderr, byte for byte.
    EXPECT_EQ(reported[0].details, r.out + r.err);
    // For a --json run the summary is not compared with LineShown; it only has to be non-empty.
    if (c.args.back() != "--json") {
      EXPECT_EQ(reported[0].summary, LineShown(r));
    }
    EXPECT_FALSE(reported[0].summary.empty());
  }
}

TEST(CliEventLog, WithoutTheHookARunIsTheSame) {
  Tool with_hook;
  Tool without_hook;
  int events = 0;
  with_hook.env.report_event = [&](RunEvent, const std::string&, const std::string&) { ++events; };
  // Both tools start from the same disabled value, so any difference below can only come from the
  // hook.
  for (Tool* tool : {&with_hook, &without_hook}) tool->registry.typed[kTaskMgr] = Dword(1);
  const CliResult a = with_hook.Run({"fix", "--no-backup"});
  const CliResult b = without_hook.Run({"fix", "--no-backup"});
  // The hooked run reports exactly one event, and its exit code, output, errors and registry calls
  // all match the run without a hook.
  EXPECT_EQ(events, 1);
  EXPECT_EQ(a.exit_code, b.exit_code);
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.err, b.err);
  EXPECT_EQ(with_hook.Changes(), without_hook.Changes());
}

}  // namespace
}  // namespace qm
