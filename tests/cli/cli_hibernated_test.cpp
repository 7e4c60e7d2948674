// quillmar-cli on an offline Windows that is hibernated (Fast Startup too): fix and undo change
// nothing in it unless forced, and say why and what to do, in the chosen language and as JSON;
// status and a dry run read it and say that it is hibernated.
#include "tests/cli/cli_fixture.h"

namespace qm {
namespace {
using namespace cli_fixture;

constexpr char kHiberfil[] = "/mnt/win/hiberfil.sys";

// A PC with Task Manager off, and a backup of a fix made before it was hibernated.
struct Hibernated : Tool {
  // Plants the first of kWindowValues, the value `fix taskmgr` clears (the test at the end asserts
  // this), so every test starts with something a fix would change.
  Hibernated() {
    registry.typed[kWindowValues[0]] = Dword(1);
    // The fix runs before env.hibernated is set, so it writes for real and leaves before.reg as a
    // genuine backup that the undo cases can name.
    const CliResult fix = Run({"fix", "taskmgr", "--backup", "before.reg", "--settle", "0"});
    EXPECT_EQ(fix.exit_code, 0) << fix.out << fix.err;
    // The fix just cleared the value, so it is planted again; otherwise a later refusal could not
    // be told apart from having nothing to do.
    registry.typed[kWindowValues[0]] = Dword(1);
    // Forgets the setup fix's registry calls and backup count, so each test's checks see only its
    // own runs.
    registry.calls.clear();
    backups_written = 0;
    // The third field is the read error; empty here means the file was read and its signature
    // found, as opposed to the unreadable case further down.
    env.hibernated = HibernatedWindows{kHiberfil, "HIBR", ""};
  }
};

TEST(CliHibernated, FixAndUndoRefuseAndChangeNothing) {
  const struct {
    std::vector<std::string> args;
    // Each phrase is searched from where the previous one was found, so the list is
    // order-sensitive.
    std::vector<std::string> says;  // in the message, in this order
  } cases[] = {
      {{"fix", "--backup", "b.reg"},
       {"This Windows is hibernated", "/mnt/win/hiberfil.sys starts with \"HIBR\"",
        "Nothing was changed", "shut it down fully", "shutdown /s /t 0", "remove_hiberfile",
        "--force"}},
      {{"fix", "--deep", "--no-backup"}, {"This Windows is hibernated", "Nothing was changed"}},
      {{"undo", "before.reg"}, {"This Windows is hibernated", "Nothing was changed"}},
      {{"fix", "--backup", "b.reg", "--lang", "es"},
       {"Este Windows está hibernado", "No se cambió nada", "apáguelo por completo",
        "remove_hiberfile", "--force"}},
      {{"undo", "before.reg", "--lang", "es"}, {"Este Windows está hibernado"}},
  };
  // Each case runs twice, plain and with --json, on a fresh Hibernated, so one run's state never
  // leaks into another.
  for (const auto& c : cases) {
    for (const bool json : {false, true}) {
      // The trace label uses the first two arguments; every case has at least two.
      SCOPED_TRACE(c.args[0] + " " + c.args[1] + (json ? " --json" : ""));
      Hibernated tool;
      std::vector<std::string> args = c.args;
      if (json) args.push_back("--json");
      // Snapshot of the fake file system, compared after the run to prove no backup or other file
      // appeared.
      const auto files_before = tool.files;
      const CliResult r = tool.Run(args);
      // Exit code 2 is the refusal; a successful fix or undo would give 0 or 1.
      EXPECT_EQ(r.exit_code, 2);
      // rfind at position 0 is a starts-with test.
      ASSERT_EQ(r.err.rfind("quillmar-cli: ", 0), 0u) << r.err;
      size_t at = 0;
      for (const std::string& words : c.says) {
        // Once a phrase is missing, at becomes npos and every later find from npos also fails, so
        // one gap reports every phrase after it too.
        at = r.err.find(words, at);
        EXPECT_NE(at, std::string::npos) << words << "\n" << r.err;
      }
      // The first newline being the last character means stderr is exactly one newline-terminated
      // line.
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
      if (json) {
        const Json report = Json::parse(r.out);
        EXPECT_EQ(report["exit_code"], 2);
        // The JSON error is the same text as stderr, minus the "quillmar-cli: " prefix and the
        // newline.
        EXPECT_EQ("quillmar-cli: " + report["error"].get<std::string>() + "\n", r.err);
      } else {
        // The summary line a management agent shows says the same.
        EXPECT_EQ(r.out.rfind("Quillmar: ", 0), 0u) << r.out;
        // Standard output is likewise a single line.
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
      }
      // The refusal must come before any write: no registry changes, no backup, and the file
      // system is unchanged.
      EXPECT_TRUE(tool.Changes().empty());
      EXPECT_EQ(tool.backups_written, 0);
      EXPECT_EQ(tool.files, files_before);
    }
  }
}

TEST(CliHibernated, StatusAndADryRunReadAndSaySo) {
  // One exact note, trailing newline included, is expected from both status and the dry run.
  const char note[] =
      "This Windows is hibernated, or was shut down with Fast Startup on: /mnt/win/hiberfil.sys "
      "starts with \"HIBR\". Reading is safe; fix and undo will not write until it is shut down "
      "fully.\n";
  Hibernated tool;
  const CliResult status = tool.Run({"status"});
  // Status still reads the hive and reports normally; it exits 1, not the refusal's 2.
  EXPECT_EQ(status.exit_code, 1) << status.err;
  EXPECT_NE(status.out.find(note), std::string::npos) << status.out;
  // The JSON "hibernated" object carries the file, signature, read error (null here) and whether
  // writing was forced.
  EXPECT_EQ(Json::parse(tool.Run({"status", "--json"}).out)["hibernated"],
            Json::parse(R"({"file": "/mnt/win/hiberfil.sys", "signature": "HIBR",
                "error": null, "forced": false})"));
  // A dry run is allowed: it only says what would happen and exits 0.
  const CliResult dry_run = tool.Run({"fix", "--deep", "--dry-run"});
  EXPECT_EQ(dry_run.exit_code, 0) << dry_run.err;
  EXPECT_NE(dry_run.out.find(note), std::string::npos) << dry_run.out;
  EXPECT_NE(dry_run.out.find("DisableTaskmgr: would be cleared"), std::string::npos) << dry_run.out;
  EXPECT_NE(tool.Run({"status", "--lang", "es"}).out.find("Este Windows está hibernado"),
            std::string::npos);
  EXPECT_TRUE(tool.Changes().empty());

  // A hiberfil.sys that cannot be read cannot say the session is gone.
  Hibernated unreadable;
  // An empty signature together with an error is the unreadable case.
  unreadable.env.hibernated = HibernatedWindows{kHiberfil, "", "Permission denied"};
  const char why[] =
      "Whether this Windows is hibernated cannot be told: /mnt/win/hiberfil.sys could not be "
      "read (Permission denied).";
  EXPECT_NE(unreadable.Run({"status"}).out.find(why), std::string::npos);
  EXPECT_EQ(Json::parse(unreadable.Run({"status", "--json"}).out)["hibernated"],
            Json::parse(R"({"file": "/mnt/win/hiberfil.sys", "signature": null,
                "error": "Permission denied", "forced": false})"));
  // Not knowing is treated like hibernated: fix refuses with 2 and gives the read error as the
  // reason.
  const CliResult refused = unreadable.Run({"fix", "--backup", "b.reg"});
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_NE(refused.err.find(why), std::string::npos) << refused.err;
  EXPECT_TRUE(unreadable.Changes().empty());

  // Not hibernated: nothing said, null.
  Tool awake;
  // With no hibernation recorded, the JSON field is null and the text never mentions it.
  EXPECT_EQ(Json::parse(awake.Run({"status", "--json"}).out)["hibernated"], nullptr);
  EXPECT_EQ(awake.Run({"status"}).out.find("hibernated"), std::string::npos);
}

TEST(CliHibernated, ForceWritesAndSaysSo) {
  Hibernated tool;
  // Writing is permitted through env rather than a --force argument, yet the output still credits
  // --force.
  tool.env.write_hibernated = true;
  const CliResult fix = tool.Run({"fix", "taskmgr", "--backup", "b.reg", "--settle", "0"});
  EXPECT_EQ(fix.exit_code, 0) << fix.err;
  // The forced fix did clear the planted value.
  EXPECT_EQ(tool.registry.typed.count(kWindowValues[0]), 0u);
  EXPECT_NE(fix.out.find("/mnt/win/hiberfil.sys starts with \"HIBR\". Written all the same, as "
                         "--force asked.\n"),
            std::string::npos)
      << fix.out;
  const CliResult undo = tool.Run({"undo", "b.reg", "--json"});
  EXPECT_EQ(undo.exit_code, 0) << undo.out;
  // The forced undo of the new backup put the value back, and its JSON records that the write was
  // forced.
  EXPECT_EQ(tool.registry.typed.count(kWindowValues[0]), 1u);
  EXPECT_EQ(Json::parse(undo.out)["hibernated"]["forced"], true);
}

}  // namespace
}  // namespace qm
