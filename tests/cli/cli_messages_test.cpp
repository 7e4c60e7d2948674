// What a technician trying quillmar-cli for the first time reads: each message says what happened
// and what to do, and none says "done" of what was not.
#include "tests/cli/cli_fixture.h"

namespace qm {
namespace {
using namespace cli_fixture;

// A Windows-style path, used where the cases below check for an existing file or a folder.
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
    // Matched as a substring of stdout and stderr joined, so a case passes whichever stream
    // carries the text.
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
      // Machine-wide NoClose would stay without --deep: exit 1, as the fix's.
      {"a dry run writes no backup, even a named one",
       {},
       {"fix", "--dry-run", "--backup", "x.reg"},
       1,
       "Dry run: no backup was written.\n"},
      {"a backup over an existing file",
       [](ThreeUsers& t) {
         // Any existing file blocks the backup, even one holding a single byte.
         t.files[kBackupFile] = {1};
         // Planted so there is something to fix; the message must still say nothing was changed.
         t.registry.typed[kWindowValues[0]] = Dword(1);
       },
       {"fix", "--backup", kBackupFile},
       2,
       "quillmar-cli: C:\\cases\\b.reg already exists, and a backup never replaces a file: name "
       "a new file with --backup, or leave --backup out for a new dated one. Nothing was "
       "changed.\n"},
      {"a backup named as a folder",
       [](ThreeUsers& t) {
         // The path must exist in the fake files and also be reported as a folder by is_folder.
         t.files["C:\\cases"] = {};
         t.env.is_folder = [](const std::string& p) { return p == "C:\\cases"; };
         t.registry.typed[kWindowValues[0]] = Dword(1);
       },
       {"fix", "--backup", "C:\\cases"},
       2,
       "quillmar-cli: C:\\cases is a folder: name a file in it with --backup (for example "
       "C:\\cases\\pc-backup.reg). Nothing was changed.\n"},
      {"a backup an editor saved again as REGEDIT4",
       [](ThreeUsers& t) {
         // CRLF ASCII with no byte-order mark, the form the expected message calls REGEDIT4.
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
         // The backup names ana's SID under HKEY_USERS, but the undo is limited to bob, so none of
         // its values applies and the run exits 2.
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
         // A SID with no profile on this computer: the user heading falls back to the SID in place
         // of a name.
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
  // Each case gets a fresh ThreeUsers; an empty plant leaves the defaults as they are.
  for (const auto& c : cases) {
    ThreeUsers tool;
    if (c.plant) c.plant(tool);
    const CliResult r = tool.Run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what << "\n" << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << c.what << "\n" << r.out << r.err;
  }
}

// The Linux build works on an offline Windows from a rescue disk: what it advises can be done
// there. The command it names runs as printed, a backup is named (there is no Documents folder
// to put one in), regedit is not at hand, and nobody is signed in.
TEST(CliMessages, OfflineAdviceCanBeFollowedOnARescueDisk) {
  const struct {
    const char* what;
    std::function<void(ThreeUsers&)> plant;
    std::vector<std::string> args;
    int exit_code;
    std::vector<std::string> said;  // in standard output or standard error
    // Phrases that must not appear, e.g. a backslash in a Linux path or advice that only works on
    // a running Windows.
    std::vector<std::string> not_said;
  } cases[] = {
      {"what a fix left, and the command that clears it",
       {},
       {"fix", "--backup", "/media/usb/b.reg", "--settle", "0"},
       1,
       {"To clear them too: quillmar-cli fix --deep --user all --offline win --backup FILE\n"},
       {}},
      {"the same in Spanish",
       {},
       {"fix", "--backup", "/media/usb/b.reg", "--settle", "0", "--lang", "es"},
       1,
       {"Para limpiarlos también: quillmar-cli fix --deep --user all --offline win --backup "
        "ARCHIVO\n"},
       {}},
      {"a backup named as a folder",
       [](ThreeUsers& t) {
         // The folder needs both a file entry and an is_folder answer of true.
         t.files["/media/usb"] = {};
         t.env.is_folder = [](const std::string& p) { return p == "/media/usb"; };
       },
       {"fix", "--backup", "/media/usb"},
       2,
       {"quillmar-cli: /media/usb is a folder: name a file in it with --backup (for example "
        "/media/usb/pc-backup.reg). Nothing was changed.\n"},
       {"\\"}},
      {"a backup over an existing file",
       [](ThreeUsers& t) { t.files["/media/usb/b.reg"] = {1}; },
       {"fix", "--backup", "/media/usb/b.reg"},
       2,
       {"quillmar-cli: /media/usb/b.reg already exists, and a backup never replaces a file: name "
        "a new file with --backup FILE, on another disk than this Windows. Nothing was "
        "changed.\n"},
       {"leave --backup out"}},
      {"the same in Spanish",
       [](ThreeUsers& t) { t.files["/media/usb/b.reg"] = {1}; },
       {"fix", "--backup", "/media/usb/b.reg", "--lang", "es"},
       2,
       {"indique un archivo nuevo con --backup ARCHIVO, en otro disco que este Windows."},
       {"omita --backup"}},
      {"no backup named",
       {},
       {"fix"},
       2,
       {"quillmar-cli: name the backup with --backup FILE, on another disk than this Windows"},
       {"Documents folder was not found"}},
      {"--user current",
       {},
       {"status", "--user", "current"},
       2,
       {"quillmar-cli: --user current: an offline Windows has no current user (nobody is signed "
        "in to it). Name the person with --user NAME, or use --user all.\n"},
       {}},
      {"--user current, fix",
       {},
       {"fix", "--user", "CURRENT", "--backup", "/media/usb/b.reg", "--json"},
       2,
       {"\"error\": \"--user current: an offline Windows has no current user"},
       {}},
      {"--user current, undo, in Spanish",
       [](ThreeUsers& t) { t.files["/media/usb/b.reg"] = WriteRegFile({}); },
       {"undo", "/media/usb/b.reg", "--user", "current", "--lang", "es"},
       2,
       {"--user current: un Windows sin conexión no tiene usuario actual (nadie ha iniciado "
        "sesión en él). Nombre a la persona con --user NOMBRE, o use --user all."},
       {}},
      {"a backup an editor saved again as REGEDIT4",
       [](ThreeUsers& t) {
         t.files["/media/usb/b.reg"] = Ascii("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\x]\r\n");
       },
       {"undo", "/media/usb/b.reg"},
       2,
       {"undo takes the file only as fix wrote it, in UTF-16. Use the file fix wrote if you have a "
        "copy; otherwise convert it back on a Windows PC (in Notepad, Save As with the encoding "
        "\"UTF-16 LE\""},
       {"regedit /s"}},
      {"the same in Spanish",
       [](ThreeUsers& t) {
         t.files["/media/usb/b.reg"] = Ascii("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\x]\r\n");
       },
       {"undo", "/media/usb/b.reg", "--lang", "es"},
       2,
       {"conviértalo en un PC con Windows (en el Bloc de notas, Guardar como con la codificación "
        "\"UTF-16 LE\""},
       {"regedit /s"}},
  };
  for (const auto& c : cases) {
    ThreeUsers tool;
    // MakeOffline runs before plant, so each case's files and is_folder settings are laid over the
    // offline setup and are not reset by it.
    MakeOffline(tool);
    if (c.plant) c.plant(tool);
    const CliResult r = tool.Run(c.args);
    const std::string all = r.out + r.err;
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what << "\n" << all;
    for (const std::string& said : c.said)
      EXPECT_NE(all.find(said), std::string::npos) << c.what << ": " << said << "\n" << all;
    for (const std::string& not_said : c.not_said)
      EXPECT_EQ(all.find(not_said), std::string::npos) << c.what << ": " << not_said << "\n" << all;
  }
  // On Windows "current" is the account the tool runs as.
  ThreeUsers tool;
  // Without MakeOffline "current" is valid, and nothing said may mention offline.
  const CliResult r = tool.Run({"status", "--user", "current"});
  EXPECT_EQ((r.out + r.err).find("offline"), std::string::npos) << r.out << r.err;
}

// The help fits a console of 80 columns in both languages, and the Linux build's names only what
// works there: --event-log is taken (scripts are shared with Windows) but writes nothing.
TEST(CliMessages, TheHelpFitsEightyColumnsAndNamesWhatWorks) {
  // Both languages on both builds, four help texts in all.
  for (const char* lang : {"en", "es"})
    for (const bool offline : {false, true}) {
      const std::string what = std::string(lang) + (offline ? ", Linux build" : ", Windows");
      Tool tool;
      if (offline) MakeOffline(tool);
      const CliResult r = tool.Run({"--help", "--lang", lang});
      EXPECT_EQ(r.exit_code, 0) << what;
      size_t start = 0;
      // Walks the help line by line; text after the final newline, if any, is not measured.
      for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = r.out.substr(start, end - start);
        size_t columns = 0;
        // Counts UTF-8 code points by skipping continuation bytes (10xxxxxx): "está" is 5 bytes
        // but 4 columns.
        for (unsigned char ch : line) columns += (ch & 0xC0) != 0x80;
        EXPECT_LE(columns, 80u) << what << ": " << line;
      }
      // The help never places two parenthetical asides side by side.
      EXPECT_EQ(r.out.find(") ("), std::string::npos) << what << "\n" << r.out;
      // --event-log appears in the Windows help only.
      EXPECT_EQ(r.out.find("--event-log") != std::string::npos, !offline) << what << "\n" << r.out;
      // Where the backup goes is said whole.
      EXPECT_NE(
          r.out.find(offline
                         ? (std::string(lang) == "en" ? "Name the backup with --backup FILE, on "
                                                        "another disk than this Windows."
                                                      : "Nombre la copia con --backup ARCHIVO, en "
                                                        "otro disco que este Windows.")
                         : (std::string(lang) == "en" ? "By default the backup is a new dated .reg "
                                                        "file in your Documents folder."
                                                      : "Por omisión la copia es un archivo .reg "
                                                        "nuevo con fecha en su carpeta\n      "
                                                        "Documentos.")),
          std::string::npos)
          << what << "\n"
          << r.out;
    }
  ThreeUsers tool;
  MakeOffline(tool);
  // On the offline build --event-log is still accepted: status exits as normal with 1 and writes
  // nothing to stderr.
  const CliResult r = tool.Run({"status", "--event-log"});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_EQ(r.err, "");
}

// The machine's values belong to nobody: their records carry a null user, also when the run is
// the current user's.
TEST(CliMessages, MachineRecordsBelongToNoUser) {
  for (const char* command : {"status", "fix"}) {
    Tool tool;
    // Gives feature 6 both a machine value under HKEY_LOCAL_MACHINE and a per-user value, so both
    // kinds of record appear.
    tool.registry.typed[kMachineNoClose] = Dword(1);
    tool.registry.typed[kWindowValues[12]] = Dword(1);
    std::vector<std::string> args = {command, "--json"};
    // fix needs --deep to reach the machine value; --no-backup skips the backup.
    if (std::string(command) == "fix") args.insert(args.end(), {"--deep", "--no-backup"});
    const Json doc = Json::parse(tool.Run(args).out);
    // Status nests records per feature, with feature 6 at index 5; fix lists all of them flat in
    // "values".
    const Json& records =
        std::string(command) == "status" ? doc["features"][5]["locations"] : doc["values"];
    int machine = 0, user = 0;
    for (const Json& r : records) {
      if (r["feature"] != 6) continue;
      if (r["root"] == "HKEY_LOCAL_MACHINE") {
        EXPECT_TRUE(r["user"].is_null()) << command << " " << r.dump();
        ++machine;
      } else {
        // Per-user records carry the running account's SID, the fixture's current user.
        EXPECT_EQ(r["user"]["sid"], "S-1-5-21-10-20-30-500") << command << " " << r.dump();
        ++user;
      }
    }
    // Both counts must be positive, or the loop above could pass without checking anything.
    EXPECT_GT(machine, 0) << command;
    EXPECT_GT(user, 0) << command;
  }
}

// The system's file errors are framed in the run's language; the reason stays the system's.
TEST(CliMessages, FileErrorsSpeakTheRunsLanguage) {
  Tool tool;
  tool.env.language = CliLanguage::kSpanish;
  // Reads stop at 4 bytes and the file holds 5, so reading it fails.
  tool.read_limit = 4;
  tool.files[kCurrentFolder + std::string("b.reg")] = {1, 2, 3, 4, 5};
  const CliResult r = tool.Run({"undo", "b.reg"});
  EXPECT_EQ(r.exit_code, 2);
  // The frame is Spanish while the reason ("larger than 4 bytes") stays in English, as the system
  // gave it.
  EXPECT_EQ(r.err.rfind("quillmar-cli: No se puede leer " + std::string(kCurrentFolder) +
                            "b.reg: larger than 4 bytes",
                        0),
            0u)
      << r.err;
  const CliTexts& es = TextsFor(CliLanguage::kSpanish);
  // Only the "Cannot write PATH:" frame is translated; the system's reason text after it is kept
  // as given.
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
  // An empty pointer means the lock could not be had: another run holds it.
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
    // The streamed front() is evaluated only on failure, when calls is non-empty.
    EXPECT_TRUE(tool.registry.calls.empty()) << tool.registry.calls.front();
    // Nothing at all was written, not even a backup.
    EXPECT_TRUE(tool.files.empty());
  }
  // The JSON form also reports the wait as its error.
  EXPECT_NE(tool.Run({"fix", "--json"}).out.find("\"error\": \"another quillmar-cli"),
            std::string::npos);

  std::weak_ptr<void> held;
  // Hands out a real lock while keeping a weak reference, so the test can see when the run lets it
  // go.
  tool.env.lock_run = [&held] {
    auto lock = std::make_shared<int>(1);
    held = lock;
    return std::shared_ptr<void>(lock);
  };
  bool held_while_waiting = false;
  // Runs while the tool sleeps during a fix and records whether the lock was still held at that
  // moment.
  tool.while_asleep = [&] { held_while_waiting = !held.expired(); };
  EXPECT_EQ(tool.Run({"fix", "--no-backup"}).exit_code, 0);
  EXPECT_TRUE(held_while_waiting);
  // Once Run returns, the last reference is gone: the lock lasts exactly as long as the run.
  EXPECT_TRUE(held.expired());  // and let go of at the end
  // With the lock unavailable again, --help still succeeds, because it does not take the lock.
  tool.env.lock_run = [] { return std::shared_ptr<void>(); };
  EXPECT_EQ(tool.Run({"--help"}).exit_code, 0);  // help waits for nobody
}

}  // namespace
}  // namespace qm
