// quillmar-cli under a management agent: the summary line every run ends with, standard error kept
// for failures, the reboot exit code, SYSTEM taking every person, the short status, and the
// history that tells a lock-down put back after a fix.
#include "cli/history.h"
#include "cli/summary.h"
#include "tests/cli/cli_fixture.h"

namespace qm {
namespace {
using namespace cli_fixture;

// Returns the output's final line. One trailing newline is dropped first, so "a\nb\n" gives "b";
// text with no newline comes back whole.
std::string LastLine(const std::string& out) {
  std::string text = out;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  const size_t end = text.rfind('\n');
  return end == std::string::npos ? text : text.substr(end + 1);
}

// Where the fake file system keeps the fix history that the tool appends to.
const char kHistory[] = "C:\\ProgramData\\Quillmar\\history.jsonl";
// Backup path the tool is expected to choose when no --backup is given; a fix's summary ends with
// it.
const char kDefaultBackup[] = "C:\\Users\\tech\\Documents\\quillmar-backup-20260102-030405.reg";

// Reads a fake file as text; operator[] inserts an empty entry for an absent path, so a missing
// file reads as empty text.
std::string FileText(Tool& tool, const std::string& path) {
  const auto& bytes = tool.files[path];
  return std::string(bytes.begin(), bytes.end());
}

// Each case plants registry values and runs twice in fresh Tools, once plain and once with --json.
// It checks the exit code, that the last output line equals the summary, the result's summary
// field and the JSON summary. Here 1 is status finding something disabled and 2 a failed change.
TEST(CliSummary, EveryRunEndsWithOneLineSayingWhatForWhom) {
  const struct {
    const char* what;
    std::map<std::string, RegValue> planted;
    std::vector<std::string> args;
    int exit_code;
    std::string summary;
  } cases[] = {
      {"a clean PC", {}, {"status"}, 0, "Quillmar: no feature disabled (12 checked)"},
      {"the account's own value",
       {{kWindowValues[0], Dword(1)}},
       {"status"},
       1,
       "Quillmar: 1 feature disabled for this account (taskmgr)"},
      {"a machine-wide value disables for everyone",
       {{kMachineNoClose, Dword(1)}, {kMachineWuAccess, Dword(1)}},
       {"status"},
       1,
       "Quillmar: 2 features disabled for every user (shutdown, windowsupdate)"},
      // Only what a machine-wide place disables is for every user; the account's own is its.
      {"a machine-wide value and the account's own",
       {{kWindowValues[0], Dword(1)}, {kMachineNoClose, Dword(1)}},
       {"status"},
       1,
       "Quillmar: 1 feature disabled for every user (shutdown); 1 feature disabled for this "
       "account (taskmgr)"},
      {"a fix names its backup",
       {{kWindowValues[0], Dword(1)}},
       {"fix", "--settle", "0"},
       0,
       std::string("Quillmar: 1 feature cleared for this account (taskmgr); backup ") +
           kDefaultBackup},
      {"a dry run",
       {{kWindowValues[2], Dword(1)}},
       {"fix", "--dry-run"},
       0,
       "Quillmar: dry run, nothing changed: 1 feature would be cleared for this account (run)"},
      {"nothing to fix", {}, {"fix", "--no-backup"}, 0, "Quillmar: nothing to clear (12 checked)"},
      {"a fix that fails",
       {{kMachineNoClose, Dword(1)}},
       {"fix", "--no-backup", "--settle", "0", "shutdown", "--deep"},
       2,
       "Quillmar: 1 change(s) failed"},
      {"Spanish",
       {{kWindowValues[0], Dword(1)}, {kWindowValues[1], Dword(1)}},
       {"status", "--lang", "es"},
       1,
       "Quillmar: 2 funciones deshabilitadas para esta cuenta (taskmgr, regedit)"},
  };
  for (const auto& c : cases) {
    Tool tool;
    tool.registry.typed = c.planted;
    // Only this case makes changes to the machine-wide NoClose value fail in the fake registry.
    if (std::string(c.what) == "a fix that fails") tool.registry.fail_changes[kMachineNoClose] = 5;
    const CliResult r = tool.Run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what << "\n" << r.out << r.err;
    EXPECT_EQ(LastLine(r.out), c.summary) << c.what << "\n" << r.out;
    EXPECT_EQ(r.summary, c.summary) << c.what;
    // Agents count anything on standard error as a failure.
    if (c.exit_code != 2) {
      EXPECT_EQ(r.err, "") << c.what;
    }
    // The JSON run uses a new Tool with the same planted values, because the first run may already
    // have cleared them.
    std::vector<std::string> json_args = c.args;
    json_args.push_back("--json");
    Tool again;
    again.registry.typed = c.planted;
    if (std::string(c.what) == "a fix that fails") again.registry.fail_changes[kMachineNoClose] = 5;
    EXPECT_EQ(Json::parse(again.Run(json_args).out)["summary"], c.summary) << c.what;
  }
}

// Summaries across users, for undo and for refusals. With --user all, findings are counted per
// feature over profiles, a fix names its backup, and undo reports how many values it put back from
// that file.
TEST(CliSummary, UsersAndUndoAndRefusals) {
  ThreeUsers pc;
  // Without the machine-wide NoClose value, every finding left in this fixture is per-user.
  pc.registry.typed.erase(kMachineNoClose);
  CliResult r = pc.Run({"status", "--user", "all"});
  EXPECT_EQ(LastLine(r.out), "Quillmar: 2 features disabled for 2 users (taskmgr, regedit)");
  r = pc.Run({"fix", "--user", "all", "--settle", "0", "--backup", "C:\\b.reg"});
  EXPECT_EQ(LastLine(r.out),
            "Quillmar: 2 features cleared for 2 users (taskmgr, regedit); backup C:\\b.reg");
  r = pc.Run({"undo", "C:\\b.reg", "--user", "all"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(LastLine(r.out), "Quillmar: 2 value(s) restored from C:\\b.reg");

  // One person's findings are hers, with --user and a machine-wide place or without.
  ThreeUsers ana;
  ana.registry.typed.erase(kMachineNoClose);
  // Writes the regedit value straight into the ana profile's hive under HKEY_USERS; with --user
  // ana it counts for one user.
  ana.registry.typed[std::string("HKEY_USERS\\") + kAna +
                     "\\" CV "Policies\\System\\DisableRegistryTools"] = Dword(1);
  EXPECT_EQ(LastLine(ana.Run({"status", "--user", "ana"}).out),
            "Quillmar: 2 features disabled for 1 user (taskmgr, regedit)");
  // Once the machine-wide Task Manager value is set, taskmgr moves to the every-user clause while
  // regedit stays with the one user; the deep dry run and the real fix report the same split.
  ana.registry.typed[kMachineTaskMgr] = Dword(1);
  EXPECT_EQ(LastLine(ana.Run({"status", "--user", "ana"}).out),
            "Quillmar: 1 feature disabled for every user (taskmgr); 1 feature disabled for 1 user "
            "(regedit)");
  EXPECT_EQ(LastLine(ana.Run({"fix", "--user", "ana", "--deep", "--dry-run"}).out),
            "Quillmar: dry run, nothing changed: 1 feature would be cleared for every user "
            "(taskmgr); 1 feature for 1 user (regedit)");
  EXPECT_EQ(
      LastLine(ana.Run({"fix", "--user", "ana", "--deep", "--settle", "0", "--backup", "C:\\a.reg"})
                   .out),
      "Quillmar: 1 feature cleared for every user (taskmgr); 1 feature cleared for 1 user "
      "(regedit); backup C:\\a.reg");

  // A refusal says itself on standard error and ends the output with the same line.
  Tool tool;
  // A mistyped command is refused with exit 2 and the reason on standard error, and standard
  // output still ends with a summary starting "failed:".
  r = tool.Run({"statsu"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "quillmar-cli: unknown command \"statsu\" (try --help)\n");
  EXPECT_EQ(r.out, "Quillmar: failed: unknown command \"statsu\" (try --help)\n");
}

TEST(CliSummary, LongLinesAreCutWithinACharacter) {
  // "é" is two bytes, the first of them at even places after the 16 bytes before: the place of
  // the cut (2,045) is the second byte of one.
  std::string many;
  while (many.size() < 3000) many += "é";
  // SummaryOf joins its parts with "; " after the prefix and turns the newline inside "a\nbc" into
  // a space, giving the 16-byte head checked below.
  const std::string line = SummaryOf({"a\nbc", many});
  EXPECT_EQ(line.size() <= kMaxSummaryBytes, true);
  EXPECT_EQ(line.substr(0, 16), "Quillmar: a bc; ");
  EXPECT_EQ(line.substr(line.size() - 3), "...");
  // body lies between that head and the trailing "..."; each é is two bytes, so an odd length
  // would mean the cut split one.
  const std::string body = line.substr(16, line.size() - 19);
  EXPECT_EQ(body.size() % 2, 0u) << "a character was cut";
  EXPECT_EQ(SummaryOf({"short"}), "Quillmar: short");
}

// 3010 appears only when --restart-code is given, the run really changes something, and a fixed
// feature needs a restart. EnableLUA at 0 does; the Task Manager value and the sign-out feature do
// not.
TEST(CliRestartCode, OnlyAFixThatNeedsARestartExits3010) {
  const char kLua[] = LM CV "Policies\\System\\EnableLUA";
  const struct {
    const char* what;
    std::vector<std::string> args;
    int exit_code;
  } cases[] = {
      {"UAC turned back on needs a restart", {"fix", "uac", "--restart-code"}, 3010},
      {"without the option", {"fix", "uac"}, 0},
      {"a dry run changes nothing", {"fix", "uac", "--restart-code", "--dry-run"}, 0},
      {"Task Manager needs none", {"fix", "taskmgr", "--restart-code"}, 0},
      {"a sign-out is not a restart", {"fix", "desktop", "--restart-code"}, 0},
  };
  for (const auto& c : cases) {
    Tool tool;
    tool.registry.typed[kLua] = Dword(0);
    tool.registry.typed[kWindowValues[0]] = Dword(1);
    tool.registry.typed[CU CV "Policies\\Explorer\\NoDrives"] = Dword(4);
    std::vector<std::string> args = c.args;
    // Every case skips the backup and the settle wait, so only the restart decision varies.
    args.insert(args.end(), {"--no-backup", "--settle", "0"});
    const CliResult r = tool.Run(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what << "\n" << r.out << r.err;
  }
  // Without --restart-code the exit code stays 0, but the summary still says a restart is needed.
  Tool tool;
  tool.registry.typed[kLua] = Dword(0);
  const CliResult r = tool.Run({"fix", "uac", "--no-backup", "--settle", "0"});
  EXPECT_EQ(LastLine(r.out).find("; restart needed") != std::string::npos, true) << r.out;
  // Only fix has a restart to speak of.
  EXPECT_EQ(Tool().Run({"status", "--restart-code"}).exit_code, 2);
}

// Running as SYSTEM without --user checks every profile: the text says so and lists each user, and
// the JSON sets every_user_as_system with two users.
TEST(CliSystem, WithoutUserSystemTakesEveryPerson) {
  ThreeUsers pc;
  pc.env.runs_as_system = true;
  pc.env.current_sid = "S-1-5-18";
  pc.env.user = "NT AUTHORITY\\SYSTEM";
  CliResult r = pc.Run({"status"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Running as SYSTEM without --user: every person with a profile is checked"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(std::string("User bob (") + kBob), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(std::string("User ana (") + kAna), std::string::npos) << r.out;
  const Json doc = Json::parse(pc.Run({"status", "--json"}).out);
  EXPECT_EQ(doc["every_user_as_system"], true);
  EXPECT_EQ(doc["users"].size(), 2u) << doc["users"].dump();
  // Named, current is SYSTEM's own hive, as asked.
  const Json own = Json::parse(pc.Run({"status", "--json", "--user", "current"}).out);
  EXPECT_EQ(own["every_user_as_system"], false);
  // fix too: Bob's hive file is changed.
  r = pc.Run({"fix", "--deep", "--settle", "0", "--no-backup"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // After the deep fix, the bob profile's hive file no longer holds DisableRegistryTools.
  EXPECT_EQ(pc.registry.hive_files["C:\\Users\\bob\\NTUSER.DAT"].count(
                CV "Policies\\System\\DisableRegistryTools"),
            0u);
}

// Brief status leaves out absent places and values whose data disables nothing, and shows only the
// places that do disable. --verbose shows them all, and here is more than twice as long.
TEST(CliShortStatus, ListsOnlyWhatDisablesUnlessVerbose) {
  Tool tool;
  tool.registry.typed[kMachineNoClose] = Dword(1);
  tool.registry.typed[kWindowValues[1]] = Dword(0);  // there, but disables nothing
  const std::string brief = tool.Run({"status"}).out;
  const std::string verbose = tool.Run({"status", "--verbose"}).out;
  EXPECT_EQ(brief.find("not there"), std::string::npos) << brief;
  EXPECT_EQ(brief.find("DisableRegistryTools"), std::string::npos) << brief;
  EXPECT_NE(brief.find(" 1 Task Manager: not disabled\n 2 Registry Editor: not disabled\n"),
            std::string::npos)
      << brief;
  EXPECT_NE(brief.find("    * HKLM\\" CV "Policies\\Explorer\\NoClose: REG_DWORD 1"),
            std::string::npos)
      << brief;
  EXPECT_NE(verbose.find("not there"), std::string::npos);
  EXPECT_NE(verbose.find("DisableRegistryTools [window]: REG_DWORD 0"), std::string::npos)
      << verbose;
  EXPECT_LT(brief.size() * 2, verbose.size());
  // --verbose is status's alone.
  EXPECT_EQ(tool.Run({"fix", "--verbose"}).exit_code, 2);
}

// A fix appends one JSON line per cleared value, holding the local time, the user's SID (or null
// for a machine-wide place), the full place and the old data. A later status compares current
// values with these lines.
TEST(CliHistory, AFixRecordsWhatItClearedAndStatusSeesItBack) {
  ThreeUsers pc;
  CliResult r = pc.Run({"fix", "--user", "all", "--deep", "--settle", "0", "--no-backup"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::string history = FileText(pc, kHistory);
  EXPECT_NE(history.find(std::string(R"({"time":"2026-01-02 03:04:05","user":")") + kBob +
                         R"(","place":"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\)"
                         R"(CurrentVersion\\Policies\\System\\DisableRegistryTools",)"
                         R"("data":"REG_DWORD 1"})"
                         "\n"),
            std::string::npos)
      << history;
  EXPECT_NE(history.find(R"({"time":"2026-01-02 03:04:05","user":null,"place":"HKEY_LOCAL_)"),
            std::string::npos)
      << history;

  // Bob's value is back; Ana's Task Manager value is planted for Bob, where no fix cleared it.
  pc.registry
      .hive_files["C:\\Users\\bob\\NTUSER.DAT"][CV "Policies\\System\\DisableRegistryTools"] =
      Dword(1);
  pc.registry.hive_files["C:\\Users\\bob\\NTUSER.DAT"][CV "Policies\\System\\DisableTaskmgr"] =
      Dword(1);
  // came_back is set, and the returning value is annotated with the day it was cleared, while the
  // summary names regedit. The Task Manager value was never cleared for that user, so it gets no
  // note.
  r = pc.Run({"status", "--user", "all"});
  EXPECT_EQ(r.came_back, true);
  EXPECT_NE(r.out.find("DisableRegistryTools [window]: REG_DWORD 1 (disables); back: cleared on "
                       "2026-01-02 (likely written by "),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("DisableTaskmgr [window]: REG_DWORD 1 (disables)\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("scheduled tasks (taskschd.msc), the Run keys"), std::string::npos);
  EXPECT_NE(LastLine(r.out).find("; back after a fix: regedit"), std::string::npos) << r.out;

  // Cleared again on another day: the first date stays, and the times since are counted.
  pc.env.local_time = [] { return std::string("2026-01-05 10:00:00"); };
  ASSERT_EQ(pc.Run({"fix", "--user", "all", "--deep", "--settle", "0", "--no-backup"}).exit_code,
            0);
  pc.registry
      .hive_files["C:\\Users\\bob\\NTUSER.DAT"][CV "Policies\\System\\DisableRegistryTools"] =
      Dword(1);
  const Json doc = Json::parse(pc.Run({"status", "--user", "all", "--json"}).out);
  // The second feature's locations are scanned, and came_back is read from the one that exists.
  const Json& records = doc["features"][1]["locations"];
  Json back;
  for (const Json& rec : records)
    if (rec["exists"] == true) back = rec["came_back"];
  EXPECT_EQ(back["first_cleared"], "2026-01-02") << records.dump(1);
  EXPECT_EQ(back["times_since"], 1);
  EXPECT_EQ(doc["came_back"], 1);
}

// A fix rewrites the history. The old-dated line and the unparseable line are gone, the recent
// line now starts the file, and the new DisableTaskmgr entry is added.
TEST(CliHistory, OldEntriesGoAndBadLinesAreSkipped) {
  Tool tool;
  tool.registry.typed[kWindowValues[0]] = Dword(1);
  const std::string old_line =
      R"({"time":"2024-10-01 08:00:00","user":null,"place":"HKEY_LOCAL_MACHINE\\X\\Y","data":""})"
      "\n";
  const std::string recent_line =
      R"({"time":"2025-12-01 08:00:00","user":null,"place":"HKEY_LOCAL_MACHINE\\X\\Z","data":""})"
      "\n";
  const std::string text = old_line + "not json\n" + recent_line;
  tool.files[kHistory] = std::vector<uint8_t>(text.begin(), text.end());
  ASSERT_EQ(tool.Run({"fix", "--settle", "0", "--no-backup"}).exit_code, 0);
  const std::string after = FileText(tool, kHistory);
  EXPECT_EQ(after.find("2024-10-01"), std::string::npos) << after;
  EXPECT_EQ(after.rfind(recent_line, 0), 0u) << after;
  EXPECT_NE(after.find("DisableTaskmgr"), std::string::npos) << after;

  // ParseHistory accepts a line only with a valid time, a string or null user and a non-empty
  // place; data may be missing. Truncated or non-object lines, a bad calendar day, a numeric user
  // and bytes that are not JSON are each counted once in skipped.
  const struct {
    const char* line;
    bool entry;
  } lines[] = {
      {R"({"time":"2026-01-02 03:04:05","user":"S-1","place":"HKEY_CURRENT_USER\\A\\B","data":"x"})",
       true},
      {R"({"time":"2026-01-02 03:04:05","user":null,"place":"HKEY_LOCAL_MACHINE\\A\\B"})", true},
      {R"({"time":"2026-01-02 03:04:05","user":null,"place":"HKEY_LOCAL_MACHINE\\A\\B)", false},
      {R"({"time":"2026-02-30 03:04:05","user":null,"place":"HKEY_LOCAL_MACHINE\\A\\B"})", false},
      {R"({"time":"2026-01-02 03:04:05","user":7,"place":"HKEY_LOCAL_MACHINE\\A\\B"})", false},
      {R"({"time":"2026-01-02 03:04:05","user":null,"place":""})", false},
      {R"(["2026-01-02 03:04:05"])", false},
      {"\xff\xfe", false},
  };
  for (const auto& l : lines) {
    // Each line gets a CRLF ending, so the parser must accept carriage returns before the newline.
    const std::string bytes = std::string(l.line) + "\r\n";
    size_t skipped = 0;
    const auto entries = ParseHistory({bytes.begin(), bytes.end()}, &skipped);
    EXPECT_EQ(entries.size(), l.entry ? 1u : 0u) << l.line;
    EXPECT_EQ(skipped, l.entry ? 0u : 1u) << l.line;
  }
}

// DayNumber counts days from the Unix epoch: the epoch day gives 0 and the day before it -1. A
// time after the date is ignored. It returns no value for a day the month lacks, a month outside 1
// to 12, one-digit fields or empty text.
TEST(CliHistory, DatesAreDaysSince1970) {
  const struct {
    const char* text;
    std::optional<long> day;
  } cases[] = {
      {"1970-01-01", 0},     {"1969-12-31", -1}, {"2000-02-29 12:00", 11016},
      {"2026-12-14", 20801}, {"2025-02-29", {}}, {"2026-13-01", {}},
      {"2026-00-10", {}},    {"2026-1-1", {}},   {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(DayNumber(c.text), c.day) << c.text;
}

TEST(CliHistory, AHistoryThatCannotBeWrittenIsSaidAndFailsNothing) {
  Tool tool;
  tool.registry.typed[kWindowValues[0]] = Dword(1);
  // The fake append reports failure through its error text, which the tool quotes in its message.
  tool.env.append_file = [](const std::string&, const std::string&, std::string* error) {
    *error = "Cannot write C:\\ProgramData\\Quillmar\\history.jsonl: Access is denied.";
    return false;
  };
  // A failed history write is reported on standard output, not standard error, and the fix still
  // exits 0.
  const CliResult r = tool.Run({"fix", "--settle", "0", "--no-backup"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("The history of fixes could not be written (status will not know of this "
                       "fix): Cannot write C:\\ProgramData\\Quillmar\\history.jsonl: Access is "
                       "denied."),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace qm
