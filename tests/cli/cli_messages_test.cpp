// What a technician trying quillmar-cli for the first time reads: each message says what happened
// and what to do, and none says "done" of what was not.
#include "tests/cli/cli_fixture.h"

namespace qm {
namespace {
using namespace cli_fixture;

const char kBackupFile[] = "C:\\cases\\b.reg";

// A .reg file of ASCII lines as an editor saves one: no byte-order mark, one byte a letter.
std::vector<uint8_t> Ascii(const std::string& text) { return {text.begin(), text.end()}; }

TEST(CliMessages, EachSaysWhatHappenedAndWhatToDo) {
  const std::string machine_regedit = LM CV "Policies\\System\\DisableRegistryTools";
  const struct {
    const char* what;
    std::function<void(ThreeUsers&)> plant;
    std::vector<std::string> args;
    int exit_code;
    std::string said;  // in standard output or standard error
  } cases[] = {
      {"undo of two files",
       {},
       {"undo", "a.reg", "b.reg"},
       2,
       "quillmar-cli: undo takes one backup file at a time; 2 were given\n"},
      // Machine-wide NoClose stays without --deep: exit 1.
      {"--settle=N is --settle N",
       {},
       {"fix", "--no-backup", "--settle=0", "--json"},
       1,
       "\"settle\": 0,"},
      {"a dry run speaks of now",
       {},
       {"fix", "regedit", "--dry-run"},
       0,
       "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System\\"
       "DisableRegistryTools: not there\n"},
      {"a dry run writes no backup, even a named one",
       {},
       {"fix", "--dry-run", "--backup", "x.reg"},
       0,
       "Dry run: no backup was written.\n"},
      {"a backup over an existing file",
       [](ThreeUsers& t) { t.files[kBackupFile] = {1}; },
       {"fix", "--backup", kBackupFile},
       2,
       "quillmar-cli: C:\\cases\\b.reg already exists, and a backup never replaces a file: name "
       "a new file with --backup, or leave --backup out for a new dated one. Nothing was "
       "changed.\n"},
      {"a backup named as a folder",
       [](ThreeUsers& t) {
         t.files["C:\\cases"] = {};
         t.env.is_folder = [](const std::string& p) { return p == "C:\\cases"; };
       },
       {"fix", "--backup", "C:\\cases"},
       2,
       "quillmar-cli: C:\\cases is a folder: name a file in it with --backup (for example "
       "C:\\cases\\pc-backup.reg). Nothing was changed.\n"},
      {"a backup an editor saved again as REGEDIT4",
       [](ThreeUsers& t) {
         t.files[kBackupFile] = Ascii("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\x]\r\n");
       },
       {"undo", kBackupFile},
       2,
       "not UTF-16 text with a byte-order mark; it looks like a backup an editor saved again (as "
       "REGEDIT4 or UTF-8): undo takes the file as fix wrote it, in UTF-16 (regedit /s FILE still "
       "imports this one)). Nothing was changed."},
      {"a backup that holds nothing",
       [](ThreeUsers& t) { t.files[kBackupFile] = WriteRegFile({}); },
       {"undo", kBackupFile},
       0,
       "The backup holds nothing to put back: nothing was changed.\n"},
      {"a backup of one user, undone for another",
       [](ThreeUsers& t) {
         t.files[kBackupFile] =
             WriteRegFile({{std::string("HKEY_USERS\\") + kAna + "\\" CV "Policies\\System",
                            "DisableTaskmgr", Dword(1)}});
       },
       {"undo", kBackupFile, "--user", "bob"},
       2,
       "None of the backup's values belongs to the users chosen with --user: nothing was put "
       "back.\n"},
      {"a backup of someone with no profile here",
       [](ThreeUsers& t) {
         t.files[kBackupFile] =
             WriteRegFile({{"HKEY_USERS\\S-1-5-21-9-9-9-1005\\" CV "Policies\\System",
                            "DisableTaskmgr", Dword(1)}});
       },
       {"undo", kBackupFile},
       2,
       "User S-1-5-21-9-9-9-1005 (S-1-5-21-9-9-9-1005, no profile on this computer):\n"},
      {"a hive file that could not be loaded",
       [](ThreeUsers& t) { t.registry.fail_loads[std::string("Quillmar-") + kBob] = 32; },
       {"status", "--user", "bob"},
       2,
       std::string("User bob (") + kBob + ", its hive file could not be loaded):\n"},
      {"an offline Windows has nobody signed in",
       [](ThreeUsers& t) { t.env.offline = true; },
       {"status", "--user", "ana"},
       1,
       std::string("User ana (") + kAna + ", its hive file):\n"},
  };
  for (const auto& c : cases) {
    ThreeUsers tool;
    if (c.plant) c.plant(tool);
    const CliResult r = tool.Run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what << "\n" << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << c.what << "\n" << r.out << r.err;
  }
}

// The machine's values belong to nobody: their records carry a null user, also when the run is
// the current user's.
TEST(CliMessages, MachineRecordsBelongToNoUser) {
  for (const char* command : {"status", "fix"}) {
    Tool tool;
    tool.registry.typed[kMachineNoClose] = Dword(1);
    tool.registry.typed[kWindowValues[12]] = Dword(1);
    std::vector<std::string> args = {command, "--json"};
    if (std::string(command) == "fix") args.insert(args.end(), {"--deep", "--no-backup"});
    const Json doc = Json::parse(tool.Run(args).out);
    const Json& records =
        std::string(command) == "status" ? doc["features"][5]["locations"] : doc["values"];
    int machine = 0, user = 0;
    for (const Json& r : records) {
      if (r["feature"] != 6) continue;
      if (r["root"] == "HKEY_LOCAL_MACHINE") {
        EXPECT_TRUE(r["user"].is_null()) << command << " " << r.dump();
        ++machine;
      } else {
        EXPECT_EQ(r["user"]["sid"], "S-1-5-21-10-20-30-500") << command << " " << r.dump();
        ++user;
      }
    }
    EXPECT_GT(machine, 0) << command;
    EXPECT_GT(user, 0) << command;
  }
}

// The system's file errors are framed in the run's language; the reason stays the system's.
TEST(CliMessages, FileErrorsSpeakTheRunsLanguage) {
  Tool tool;
  tool.env.language = CliLanguage::kSpanish;
  tool.read_limit = 4;
  tool.files[kCurrentFolder + std::string("b.reg")] = {1, 2, 3, 4, 5};
  const CliResult r = tool.Run({"undo", "b.reg"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err.rfind("quillmar-cli: No se puede leer " + std::string(kCurrentFolder) +
                            "b.reg: larger than 4 bytes",
                        0),
            0u)
      << r.err;
  const CliTexts& es = TextsFor(CliLanguage::kSpanish);
  EXPECT_EQ(FileErrorText(es, "Cannot write C:\\x.reg: Disco lleno."),
            "No se puede escribir C:\\x.reg: Disco lleno.");
  // A sentence of its own is not cut in half.
  EXPECT_EQ(FileErrorText(es, "Cannot read the owner and permissions of C:\\p: denied"),
            "Cannot read the owner and permissions of C:\\p: denied");
}

// Two runs at once would load and unload the same users' hives: while another run holds the
// lock, each command waits and then says so, touching nothing; a run holds it to its end.
TEST(CliMessages, ARunWaitsForAnotherAndHoldsTheLockToItsEnd) {
  Tool tool;
  tool.registry.typed[kWindowValues[0]] = Dword(1);
  tool.env.lock_run = [] { return std::shared_ptr<void>(); };  // another run holds it
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"status"}, {"fix"}, {"undo", "b.reg"}, {"fix", "--json"}}) {
    const CliResult r = tool.Run(args);
    EXPECT_EQ(r.exit_code, 2) << args[0];
    const std::string said = r.err + r.out;
    EXPECT_NE(said.find("another quillmar-cli is working on this Windows and did not finish "
                        "within 30 seconds; nothing was done"),
              std::string::npos)
        << said;
    EXPECT_TRUE(tool.registry.calls.empty()) << tool.registry.calls.front();
    EXPECT_TRUE(tool.files.empty());
  }
  EXPECT_NE(tool.Run({"fix", "--json"}).out.find("\"error\": \"another quillmar-cli"),
            std::string::npos);

  std::weak_ptr<void> held;
  tool.env.lock_run = [&held] {
    auto lock = std::make_shared<int>(1);
    held = lock;
    return std::shared_ptr<void>(lock);
  };
  bool held_while_waiting = false;
  tool.while_asleep = [&] { held_while_waiting = !held.expired(); };
  EXPECT_EQ(tool.Run({"fix", "--no-backup"}).exit_code, 0);
  EXPECT_TRUE(held_while_waiting);
  EXPECT_TRUE(held.expired());  // and let go of at the end
  tool.env.lock_run = [] { return std::shared_ptr<void>(); };
  EXPECT_EQ(tool.Run({"--help"}).exit_code, 0);  // help waits for nobody
}

}  // namespace
}  // namespace qm
