// One user's hives made reachable for a scope, against the recording registry: a signed-in user's
// hives used where Windows loaded them, anyone else's NTUSER.DAT and UsrClass.dat loaded under
// private names, read and changed through the current-user view by the engine as it is, and
// unloaded on every way out; an unload that fails is never lost.
#include "policy/user_hive.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/memory/recording_registry.h"
#include "policy/fix.h"
#include "policy/user_view.h"
#include "policy/verdict.h"
#include "tests/policy/values_for_tests.h"

namespace qm {
namespace {

using fixtures::Dword;
using fixtures::Text;

// These are macros, not constants, so adjacent string literals join them into hive names and paths
// at compile time, as in kBrunoHive below.
#define BRUNO_SID "S-1-5-21-1004336348-1177238915-682003330-1002"
#define ANA_SID "S-1-5-21-1004336348-1177238915-682003330-1001"
#define POLICIES "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer"

// Bruno's NTUSER.DAT; the recording registry keeps its contents in hive_files under this path, and
// the load call names it.
const char kBrunoFile[] = "C:\\Users\\Bruno\\NTUSER.DAT";
// The full path Bruno's file is expected under: a private prefix and his SID below HKEY_USERS,
// which is also the value_name of load errors and the hive of unload failures.
const char kBrunoHive[] = "HKEY_USERS\\Quillmar-" BRUNO_SID;

// Bruno is not signed in: his hive is a file, which holds NoRun = 1. Ana is signed in.
struct Machine {
  // Every RecordingRegistry built in a test shares this log, with its calls, typed values, hive
  // files, loaded hives and failure tables, so the test can check them after the registry and hive
  // are gone.
  mem::RegistryLog log;
  // UserHive is handed this list, and unloads that fail end up in it, so failures outlive the
  // hive.
  std::vector<HiveUnloadFailure> left_loaded;
  Profile bruno = Person(BRUNO_SID, "C:\\Users\\Bruno", "C:\\Users\\Bruno", "Bruno", "", false);
  // Ana is signed in, and her stored folder keeps %SystemDrive% unexpanded beside the expanded
  // one; Bruno is not signed in.
  Profile ana =
      Person(ANA_SID, "%SystemDrive%\\Users\\Ana", "C:\\Users\\Ana", "Ana", "DESKTOP-4M2", true);

  static Profile Person(const char* sid, const char* stored, const char* folder, const char* name,
                        const char* domain, bool loaded) {
    Profile p;
    p.sid = sid;
    p.stored_folder = stored;
    p.folder = folder;
    p.name = name;
    p.domain = domain;
    p.loaded = loaded;
    return p;
  }

  // Bruno's NoRun is only in his file, beside an unrelated Wallpaper value; Ana's is a typed value
  // under her bare SID, as if Windows had loaded her hive.
  Machine() {
    log.hive_files[kBrunoFile] = {{POLICIES "\\NoRun", Dword(1)},
                                  {"Control Panel\\Desktop\\Wallpaper", Text("C:\\b.bmp")}};
    log.typed["HKEY_USERS\\" ANA_SID "\\" POLICIES "\\NoRun"] = Dword(1);
  }

  // Calls other than opening and closing the registry.
  std::vector<std::string> Calls() const {
    // Opening and closing the registry are left out, so expected lists hold only loads, reads,
    // writes, deletes and unloads.
    std::vector<std::string> calls;
    for (const std::string& c : log.calls)
      if (c != "open" && c != "close") calls.push_back(c);
    return calls;
  }
};

// The window's NoRun value, as the engine knows it (feature 3, the window's third value).
const PolicyLocation kNoRun{3, "HKEY_CURRENT_USER", POLICIES, "NoRun", 3};

// The expected calls show the order: the load in the constructor, the read, the fix writing 0 then
// deleting the value, and the unload inside Release, all through HKEY_USERS\Quillmar-SID although
// the location says HKEY_CURRENT_USER.
TEST(UserHive, AProfileNotSignedInIsLoadedReadFixedAndUnloadedInThatOrder) {
  Machine m;
  {
    mem::RecordingRegistry registry(m.log);
    UserHive hive(registry, m.bruno, m.left_loaded);
    EXPECT_EQ(hive.name(), "Quillmar-" BRUNO_SID);
    UserRegistryView view(registry, hive);
    const std::vector<LocationState> before = ReadLocations(view, {&kNoRun});
    ASSERT_TRUE(before[0].disables());
    const std::vector<ValueOutcome> outcomes = ApplyFix(view, before);
    EXPECT_EQ(outcomes[0].outcome, Outcome::kCleared);
    // Release unloads now and returns the unloads that failed; empty means the hive is gone, and
    // the destructor at the closing brace adds no second unload.
    EXPECT_TRUE(hive.Release().empty());
  }
  EXPECT_EQ(m.Calls(), (std::vector<std::string>{
                           "load Quillmar-" BRUNO_SID " C:\\Users\\Bruno\\NTUSER.DAT",
                           "read HKEY_USERS\\Quillmar-" BRUNO_SID "\\" POLICIES "\\NoRun",
                           "write HKEY_USERS\\Quillmar-" BRUNO_SID "\\" POLICIES "\\NoRun=0",
                           "delete HKEY_USERS\\Quillmar-" BRUNO_SID "\\" POLICIES "\\NoRun",
                           "unload Quillmar-" BRUNO_SID,
                       }));
  // The change is in his file, the rest of it untouched, and nothing is left loaded.
  EXPECT_EQ(
      m.log.hive_files[kBrunoFile],
      (std::map<std::string, RegValue>{{"Control Panel\\Desktop\\Wallpaper", Text("C:\\b.bmp")}}));
  // log.hives lists what is still loaded, so empty means the unload really took place.
  EXPECT_TRUE(m.log.hives.empty());
  EXPECT_TRUE(m.left_loaded.empty());
}

// Ana's profile is loaded, so the hive's name is her bare SID, ours() is false and the only call
// is the read: no load, and no unload from Release or the destructor.
TEST(UserHive, ASignedInUsersHiveIsUsedWhereWindowsLoadedIt) {
  Machine m;
  {
    mem::RecordingRegistry registry(m.log);
    UserHive hive(registry, m.ana, m.left_loaded);
    EXPECT_EQ(hive.name(), ANA_SID);
    EXPECT_FALSE(hive.ours());
    UserRegistryView view(registry, hive);
    EXPECT_EQ(view.ReadValue("HKEY_CURRENT_USER\\" POLICIES "\\NoRun"), Dword(1));
    EXPECT_TRUE(hive.Release().empty());
  }
  EXPECT_EQ(m.Calls(),
            (std::vector<std::string>{"read HKEY_USERS\\" ANA_SID "\\" POLICIES "\\NoRun"}));
}

// The profile's loaded flag is not trusted: at construction UserHive looks again at HKEY_USERS,
// both for a hive Windows now holds at the SID and for one still listed under the private name.
TEST(UserHive, WhoSignedInOrWasLeftLoadedIsAskedAgainWhenTheHiveIsNeeded) {
  // Bruno signed in after the list was read: his hive is Windows' now.
  Machine signed_in;
  // One value under the bare SID is enough for the recording registry to show Bruno's hive as
  // loaded by Windows.
  signed_in.log.typed["HKEY_USERS\\" BRUNO_SID "\\Environment\\TEMP"] = Text("x");
  {
    mem::RecordingRegistry registry(signed_in.log);
    UserHive hive(registry, signed_in.bruno, signed_in.left_loaded);
    EXPECT_EQ(hive.name(), BRUNO_SID);
  }
  // His hive is used as Windows' own, so there is no load and no unload.
  EXPECT_TRUE(signed_in.Calls().empty());

  // An earlier run could not unload his hive: it is used, and unloaded this time, by the name
  // the registry lists (in whatever case).
  for (const std::string spelling :
       {"Quillmar-" BRUNO_SID, "quillmar-s-1-5-21-1004336348-1177238915-682003330-1002"}) {
    Machine leftover;
    // log.hives maps each loaded hive name to its file; here the private name is already taken,
    // spelled as the loop gives it.
    leftover.log.hives[spelling] = kBrunoFile;
    {
      mem::RecordingRegistry registry(leftover.log);
      UserHive hive(registry, leftover.bruno, leftover.left_loaded);
      // The name comes back spelled as the registry lists it, all lower case in the second pass.
      EXPECT_EQ(hive.name(), spelling);
      EXPECT_TRUE(hive.ours());
    }
    // No load call: the leftover is taken over as ours and unloaded at the end of the scope by its
    // listed spelling.
    EXPECT_EQ(leftover.Calls(), (std::vector<std::string>{"unload " + spelling}));
    EXPECT_TRUE(leftover.log.hives.empty()) << spelling;
    EXPECT_TRUE(leftover.left_loaded.empty()) << spelling;
  }
}

TEST(UserHive, TheHiveIsUnloadedOnEveryWayOutOfTheScope) {
  // The failure tables are keyed by the HKEY_USERS path, not the HKEY_CURRENT_USER one each act
  // uses, since the view rewrites one into the other.
  const std::string value = std::string(kBrunoHive) + "\\" POLICIES "\\NoRun";
  // Each act throws from inside the scope: four from failures set in the log, one because the view
  // refuses a path in Ana's hive, and one a plain runtime_error.
  const struct {
    const char* what;
    std::function<void(mem::RegistryLog&)> arrange;
    std::function<void(RegistryAccess&)> act;
  } cases[] = {
      {"a read that throws", [&](mem::RegistryLog& log) { log.fail_reads[value] = 5; },
       [](RegistryAccess& view) { view.ReadValue("HKEY_CURRENT_USER\\" POLICIES "\\NoRun"); }},
      {"a write that throws", [&](mem::RegistryLog& log) { log.fail_changes[value] = 5; },
       [](RegistryAccess& view) {
         view.WriteString("HKEY_CURRENT_USER\\" POLICIES "\\NoRun", "0");
       }},
      {"a typed write that throws", [&](mem::RegistryLog& log) { log.fail_changes[value] = 1021; },
       [](RegistryAccess& view) {
         view.WriteValue("HKEY_CURRENT_USER\\" POLICIES "\\NoRun", Dword(0));
       }},
      {"a listing of the hive that throws",
       [](mem::RegistryLog& log) { log.fail_hive_reads["Quillmar-" BRUNO_SID] = 1015; },
       [](RegistryAccess& view) { view.SubkeyNames("HKEY_CURRENT_USER\\Software"); }},
      {"a name the view refuses", [](mem::RegistryLog&) {},
       [](RegistryAccess& view) { view.DeleteValue("HKEY_USERS\\" ANA_SID "\\x\\y"); }},
      {"an exception of another kind", [](mem::RegistryLog&) {},
       [](RegistryAccess&) { throw std::runtime_error("out of memory"); }},
  };
  for (const auto& c : cases) {
    Machine m;
    c.arrange(m.log);
    // The registry and hive live inside the try, so they are destroyed as the exception leaves the
    // block, before the catch runs; catching std::exception takes in every kind thrown here.
    try {
      mem::RecordingRegistry registry(m.log);
      UserHive hive(registry, m.bruno, m.left_loaded);
      UserRegistryView view(registry, hive);
      c.act(view);
      ADD_FAILURE() << c.what << ": did not throw";
    } catch (const std::exception&) {
    }
    const std::vector<std::string> calls = m.Calls();
    ASSERT_FALSE(calls.empty()) << c.what;
    // Whatever failed, the first recorded call is the load and the last is the unload, and nothing
    // is left loaded or in left_loaded.
    EXPECT_EQ(calls.front(), "load Quillmar-" BRUNO_SID " C:\\Users\\Bruno\\NTUSER.DAT") << c.what;
    EXPECT_EQ(calls.back(), "unload Quillmar-" BRUNO_SID) << c.what;
    EXPECT_TRUE(m.log.hives.empty()) << c.what;
    EXPECT_TRUE(m.left_loaded.empty()) << c.what;
  }
}

// A hive that fails to load throws RegistryError from the constructor with the full hive path and
// the load's code: 1314 as set by the test, or 2 when no file is there.
TEST(UserHive, AHiveThatCannotBeLoadedLeavesNothingToUnload) {
  const struct {
    const char* what;
    std::function<void(Machine&)> arrange;
    long code;
  } cases[] = {
      {"the load is refused", [](Machine& m) { m.log.fail_loads["Quillmar-" BRUNO_SID] = 1314; },
       1314},
      {"there is no NTUSER.DAT", [](Machine& m) { m.log.hive_files.clear(); }, 2},
  };
  for (const auto& c : cases) {
    Machine m;
    c.arrange(m);
    mem::RecordingRegistry registry(m.log);
    try {
      UserHive hive(registry, m.bruno, m.left_loaded);
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const RegistryError& e) {
      EXPECT_EQ(e.value_name(), kBrunoHive) << c.what;
      EXPECT_EQ(e.code(), c.code) << c.what;
    }
    // The failed load leaves no recorded call, and since the constructor threw, no destructor runs
    // to try an unload.
    EXPECT_TRUE(m.Calls().empty()) << c.what;
    EXPECT_TRUE(m.left_loaded.empty()) << c.what;
  }
}

// Release tries the unload once: a failure comes back with the hive path, SID, person's name, file
// and code, and left_loaded holds it after the scope as well.
TEST(UserHive, AFailedUnloadIsReturnedByReleaseAndKeptForTheCaller) {
  Machine m;
  m.log.fail_unloads["Quillmar-" BRUNO_SID] = 5;
  {
    mem::RecordingRegistry registry(m.log);
    UserHive hive(registry, m.bruno, m.left_loaded);
    const std::vector<HiveUnloadFailure> failures = hive.Release();
    ASSERT_EQ(failures.size(), 1u);
    const HiveUnloadFailure* failure = &failures[0];
    EXPECT_EQ(failure->hive, kBrunoHive);
    EXPECT_EQ(failure->sid, BRUNO_SID);
    EXPECT_EQ(failure->name, "Bruno");
    EXPECT_EQ(failure->file, kBrunoFile);
    EXPECT_EQ(failure->error.code(), 5);
    // Released once: the destructor does not try again (it would succeed now).
    m.log.fail_unloads.clear();
  }
  ASSERT_EQ(m.left_loaded.size(), 1u);
  EXPECT_EQ(m.left_loaded[0].hive, kBrunoHive);
  EXPECT_EQ(m.log.hives.count("Quillmar-" BRUNO_SID), 1u);
  // The failed unload adds no entry to the call list, which holds only the load.
  EXPECT_EQ(m.Calls(),
            (std::vector<std::string>{"load Quillmar-" BRUNO_SID " C:\\Users\\Bruno\\NTUSER.DAT"}));
}

// No Release here: the destructor unloads while the exception unwinds, and its failure lands in
// left_loaded while the runtime_error still reaches the catch.
TEST(UserHive, AFailedUnloadOnTheWayOutOfAnExceptionIsKeptForTheCaller) {
  Machine m;
  m.log.fail_unloads["Quillmar-" BRUNO_SID] = 5;
  try {
    mem::RecordingRegistry registry(m.log);
    UserHive hive(registry, m.bruno, m.left_loaded);
    throw std::runtime_error("a fix that failed half-way");
  } catch (const std::runtime_error&) {
  }
  ASSERT_EQ(m.left_loaded.size(), 1u);
  EXPECT_EQ(m.left_loaded[0].hive, kBrunoHive);
  EXPECT_EQ(m.left_loaded[0].file, kBrunoFile);
  EXPECT_EQ(m.left_loaded[0].error.code(), 5);
}

// The folder's trailing backslash is not doubled when NTUSER.DAT is joined to it.
TEST(UserHive, NtuserDatIsFoundInAFolderWrittenWithATrailingBackslash) {
  Machine m;
  m.bruno.folder = "C:\\Users\\Bruno\\";
  mem::RecordingRegistry registry(m.log);
  UserHive hive(registry, m.bruno, m.left_loaded);
  EXPECT_EQ(m.Calls(),
            (std::vector<std::string>{"load Quillmar-" BRUNO_SID " C:\\Users\\Bruno\\NTUSER.DAT"}));
}

// UsrClass.dat sits below the user's own folder at this path, and the classes load is expected to
// name it in full.
const char kBrunoClassesFile[] =
    "C:\\Users\\Bruno\\AppData\\Local\\Microsoft\\Windows\\UsrClass.dat";
// EXE ends in a backslash, matching the ".exe\" names in UsrClass.dat's contents below.
#define EXE "HKEY_CURRENT_USER\\Software\\Classes\\.exe\\"

TEST(UserClasses, FileTypesComeFromUsrClassDatLoadedBesideNtuserDatAndGoBackIntoIt) {
  Machine m;
  m.log.hive_files[kBrunoClassesFile] = {{".exe\\", Text("badfile")}, {".txt\\", Text("txtfile")}};
  // What NTUSER.DAT may still hold below Software\Classes is not what Windows reads.
  m.log.hive_files[kBrunoFile]["Software\\Classes\\.exe\\"] = Text("stale");
  {
    mem::RecordingRegistry registry(m.log);
    UserHive hive(registry, m.bruno, m.left_loaded);
    EXPECT_EQ(hive.classes().name, "Quillmar-" BRUNO_SID "_Classes");
    EXPECT_FALSE(hive.classes().error.has_value());
    UserRegistryView view(registry, hive);
    EXPECT_EQ(view.ReadValue(EXE), Text("badfile"));
    view.DeleteValue(EXE);
    EXPECT_TRUE(hive.Release().empty());
  }
  EXPECT_EQ(m.Calls(), (std::vector<std::string>{
                           "load Quillmar-" BRUNO_SID " C:\\Users\\Bruno\\NTUSER.DAT",
                           std::string("load Quillmar-" BRUNO_SID "_Classes ") + kBrunoClassesFile,
                           "read HKEY_USERS\\Quillmar-" BRUNO_SID "_Classes\\.exe\\",
                           "delete HKEY_USERS\\Quillmar-" BRUNO_SID "_Classes\\.exe\\",
                           "unload Quillmar-" BRUNO_SID "_Classes",
                           "unload Quillmar-" BRUNO_SID,
                       }));
  // The delete reached UsrClass.dat and left its other file type in place.
  EXPECT_EQ(m.log.hive_files[kBrunoClassesFile],
            (std::map<std::string, RegValue>{{".txt\\", Text("txtfile")}}));
  EXPECT_EQ(m.log.hive_files[kBrunoFile]["Software\\Classes\\.exe\\"], Text("stale"));
  EXPECT_TRUE(m.log.hives.empty());
}

// An empty classes name means no file types are checked; the error column is the classes load's
// code, which never stops NTUSER.DAT from being loaded and unloaded.
TEST(UserClasses, WhereEachUsersFileTypesAreFound) {
  const std::string ours = "Quillmar-" BRUNO_SID "_Classes";
  const struct {
    const char* what;
    std::function<void(Machine&)> arrange;
    std::string classes;  // the name expected below HKEY_USERS; empty: none
    long error;           // the load's error code, 0 for none
    std::vector<std::string> calls;
  } cases[] = {
      {"no UsrClass.dat: nothing to check",
       [](Machine&) {},
       "",
       0,
       {"load Quillmar-" BRUNO_SID " C:\\Users\\Bruno\\NTUSER.DAT", "unload Quillmar-" BRUNO_SID}},
      {"its folders missing too",
       [](Machine& m) { m.log.fail_loads["Quillmar-" BRUNO_SID "_Classes"] = kPathNotFound; },
       "",
       0,
       {"load Quillmar-" BRUNO_SID " C:\\Users\\Bruno\\NTUSER.DAT", "unload Quillmar-" BRUNO_SID}},
      {"a UsrClass.dat that cannot be loaded",
       [](Machine& m) {
         m.log.hive_files[kBrunoClassesFile] = {};
         m.log.fail_loads["Quillmar-" BRUNO_SID "_Classes"] = 1009;
       },
       "",
       1009,
       {"load Quillmar-" BRUNO_SID " C:\\Users\\Bruno\\NTUSER.DAT", "unload Quillmar-" BRUNO_SID}},
      {"one an earlier run left loaded is taken over",
       [&](Machine& m) { m.log.hives[ours] = kBrunoClassesFile; },
       ours,
       0,
       {"load Quillmar-" BRUNO_SID " C:\\Users\\Bruno\\NTUSER.DAT", "unload " + ours,
        "unload Quillmar-" BRUNO_SID}},
      {"Windows has it loaded",
       [](Machine& m) { m.log.typed["HKEY_USERS\\" BRUNO_SID "_Classes\\.txt\\"] = Text("t"); },
       BRUNO_SID "_Classes",
       0,
       {"load Quillmar-" BRUNO_SID " C:\\Users\\Bruno\\NTUSER.DAT", "unload Quillmar-" BRUNO_SID}},
  };
  // Only the leftover case adds a call, the unload of the taken-over classes hive before
  // NTUSER.DAT's; a missing file or kPathNotFound count as nothing to check and leave no error,
  // while 1009 is kept in classes().error.
  for (const auto& c : cases) {
    Machine m;
    c.arrange(m);
    {
      mem::RecordingRegistry registry(m.log);
      UserHive hive(registry, m.bruno, m.left_loaded);
      EXPECT_EQ(hive.classes().name, c.classes) << c.what;
      EXPECT_EQ(hive.classes().error ? hive.classes().error->code() : 0, c.error) << c.what;
      if (c.error != 0) {
        // The error names the private classes path even though classes().name is left empty.
        EXPECT_EQ(hive.classes().error->value_name(), "HKEY_USERS\\" + ours);
      }
    }
    EXPECT_EQ(m.Calls(), c.calls) << c.what;
    // In no case does anything end up in left_loaded.
    EXPECT_TRUE(m.left_loaded.empty()) << c.what;
  }
}

// Ana's file types are read under her SID plus _Classes, with no load or unload.
TEST(UserClasses, ASignedInUsersFileTypesAreUsedWhereWindowsLoadedThem) {
  Machine m;
  m.log.typed["HKEY_USERS\\" ANA_SID "_Classes\\.exe\\"] = Text("badfile");
  {
    mem::RecordingRegistry registry(m.log);
    UserHive hive(registry, m.ana, m.left_loaded);
    EXPECT_EQ(hive.classes().name, ANA_SID "_Classes");
    UserRegistryView view(registry, hive);
    EXPECT_EQ(view.ReadValue(EXE), Text("badfile"));
  }
  EXPECT_EQ(m.Calls(), (std::vector<std::string>{"read HKEY_USERS\\" ANA_SID "_Classes\\.exe\\"}));
}

// The classes hive's unload fails with 5, yet NTUSER.DAT is still unloaded: only the classes hive
// stays in log.hives, and left_loaded holds its path, file and Bruno's name.
TEST(UserClasses, AFailedUnloadOfTheClassesHiveIsKeptAndNtuserDatStillUnloaded) {
  Machine m;
  m.log.hive_files[kBrunoClassesFile] = {};
  m.log.fail_unloads["Quillmar-" BRUNO_SID "_Classes"] = 5;
  {
    mem::RecordingRegistry registry(m.log);
    UserHive hive(registry, m.bruno, m.left_loaded);
  }
  ASSERT_EQ(m.left_loaded.size(), 1u);
  EXPECT_EQ(m.left_loaded[0].hive, "HKEY_USERS\\Quillmar-" BRUNO_SID "_Classes");
  EXPECT_EQ(m.left_loaded[0].file, kBrunoClassesFile);
  EXPECT_EQ(m.left_loaded[0].name, "Bruno");
  EXPECT_EQ(
      m.log.hives,
      (std::map<std::string, std::string>{{"Quillmar-" BRUNO_SID "_Classes", kBrunoClassesFile}}));
}

// With temporary_folder set, what Windows holds at the SID is treated as someone else's: Bruno's
// own NTUSER.DAT and UsrClass.dat are loaded under private names, so the reads see NoRun 1 and
// badfile, not the 0 and exefile at the SID.
TEST(UserClasses, APersonSignedInWithATemporaryProfileHasTheirOwnFilesLoaded) {
  // What Windows loaded at Bruno's SID is the temporary profile's.
  Machine m;
  m.log.typed["HKEY_USERS\\" BRUNO_SID "\\" POLICIES "\\NoRun"] = Dword(0);
  m.log.typed["HKEY_USERS\\" BRUNO_SID "_Classes\\.exe\\"] = Text("exefile");
  m.log.hive_files[kBrunoClassesFile] = {{".exe\\", Text("badfile")}};
  m.bruno.temporary_folder = "C:\\Users\\TEMP";
  {
    mem::RecordingRegistry registry(m.log);
    UserHive hive(registry, m.bruno, m.left_loaded);
    EXPECT_EQ(hive.name(), "Quillmar-" BRUNO_SID);
    EXPECT_EQ(hive.classes().name, "Quillmar-" BRUNO_SID "_Classes");
    UserRegistryView view(registry, hive);
    EXPECT_EQ(view.ReadValue("HKEY_CURRENT_USER\\" POLICIES "\\NoRun"), Dword(1));
    EXPECT_EQ(view.ReadValue(EXE), Text("badfile"));
  }
  // Both private hives are unloaded at the end of the scope.
  EXPECT_TRUE(m.log.hives.empty());
}

}  // namespace
}  // namespace qm
