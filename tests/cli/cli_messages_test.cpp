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

}  // namespace
}  // namespace qm
