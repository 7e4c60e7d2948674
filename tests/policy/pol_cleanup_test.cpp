// Taking our settings out of Group Policy registry files: which entries go (known policy values,
// debuggers, run lists, associations; "**soft." settings) and which stay (markers, others' lists,
// Windows' own values, another root's places), with the file that remains identical byte for
// byte to the original less the removed entries.
#include "policy/pol_cleanup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/policy/pol_for_tests.h"

namespace qm {
namespace {

using pol_fixtures::Bytes;
using pol_fixtures::Dword;
using pol_fixtures::Entry;
using pol_fixtures::Header;
using pol_fixtures::Sz;

#define SYS u"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System"
#define EXP u"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer"
#define CLASSES u"Software\\Classes\\"
#define SR u"Software\\Policies\\Microsoft\\Windows NT\\SystemRestore"
#define IFEO u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\"

struct Row {
  const char* what;
  std::u16string key, value;
  uint32_t type;
  Bytes data;
  std::vector<int> blocks;  // the features its setting blocks; empty: it stays whatever is asked
};

const std::vector<int> kAll = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// Builds the file from the rows, cleans it for these features, and checks the result row by row
// and byte by byte: a row goes when it blocks one of the features.
void Check(const std::vector<Row>& rows, PolScope scope, const std::vector<int>& features) {
  Bytes file = Header(), expected = Header();
  std::vector<const Row*> expected_removed;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(PolEntryFeatures({r.key, r.value, r.type, r.data, 0}, scope), r.blocks);
    const Bytes entry = Entry(r.key, r.value, r.type, r.data);
    pol_fixtures::Append(file, entry);
    const bool goes = std::any_of(r.blocks.begin(), r.blocks.end(), [&](int f) {
      return std::find(features.begin(), features.end(), f) != features.end();
    });
    if (goes)
      expected_removed.push_back(&r);
    else
      pol_fixtures::Append(expected, entry);
  }
  PolError error{};
  const auto entries = ReadRegistryPol(file, &error);
  ASSERT_TRUE(entries.has_value());
  const PolCleanup cleaned = CleanRegistryPol(*entries, scope, features);
  EXPECT_EQ(WriteRegistryPol(cleaned.kept), expected);
  ASSERT_EQ(cleaned.removed.size(), expected_removed.size());
  for (size_t i = 0; i < expected_removed.size(); ++i) {
    SCOPED_TRACE(expected_removed[i]->what);
    EXPECT_EQ(cleaned.removed[i].entry.value, expected_removed[i]->value);
    EXPECT_EQ(cleaned.removed[i].entry.key, expected_removed[i]->key);
    EXPECT_EQ(cleaned.removed[i].features, expected_removed[i]->blocks);
  }
}

TEST(PolCleanup, MachineFile) {
  Check(
      {
          {"Task Manager's policy", SYS, u"DisableTaskMgr", 4, Dword(1), {1}},
          {"its deletion marker", SYS, u"**del.DisableTaskMgr", 1, Sz(" "), {}},
          {"a marker of every value", SYS, u"**delvals.", 1, Sz(" "), {}},
          {"a marker of some values", SYS, u"**DeleteValues", 1, Sz("DisableTaskMgr;NoRun"), {}},
          {"another's policy in the same key", SYS, u"EnableVirtualization", 4, Dword(0), {}},
          {"any letter case, any data",
           u"software\\microsoft\\windows\\currentversion\\policies\\"
           u"EXPLORER",
           u"norun",
           4,
           Dword(0),
           {3}},
          {"set only when missing", SYS, u"**soft.DisableRegistryTools", 4, Dword(1), {2}},
          {"the Group Policy tree",
           u"Software\\Policies\\Microsoft\\Windows\\System",
           u"DisableCMD",
           4,
           Dword(2),
           {8}},
          {"a machine-only place", SR, u"DisableSR", 4, Dword(1), {9}},
          {"another program's policy",
           u"Software\\Policies\\Microsoft\\Edge",
           u"HomepageLocation",
           1,
           Sz("about:blank"),
           {}},
          {"a debugger for Task Manager", IFEO u"taskmgr.exe", u"Debugger", 1, Sz("x.exe"), {1}},
          {"a debugger for the shell",
           IFEO u"Explorer.exe",
           u"Debugger",
           1,
           Sz("x.exe"),
           {3, 4, 5, 12}},
          {"a debugger for another program", IFEO u"notepad.exe", u"Debugger", 1, Sz("x.exe"), {}},
          {"regedit on the DisallowRun list",
           EXP u"\\DisallowRun",
           u"1",
           1,
           Sz("C:\\Windows\\regedit.exe"),
           {2}},
          {"another program on it", EXP u"\\DisallowRun", u"2", 1, Sz("game.exe"), {}},
          // Deletes a value that happens to be named like our program: a marker, not a setting.
          {"a marker in the list",
           EXP u"\\DisallowRun",
           u"**DeleteValues",
           1,
           Sz("taskmgr.exe"),
           {}},
          {"the DisallowRun switch", EXP, u"DisallowRun", 4, Dword(1), {}},
          // Its lists unknown: every feature but Explorer's own (Run, Folder Options, the
          // taskbar, the File menu), which no list governs.
          {"the RestrictRun switch on",
           EXP,
           u"RestrictRun",
           4,
           Dword(1),
           {1, 2, 6, 7, 8, 9, 10, 11}},
          {"a RestrictRun list entry", EXP u"\\RestrictRun", u"1", 1, Sz("game.exe"), {}},
          {"the .exe association hijacked", CLASSES u".exe", u"", 1, Sz("virfile"), kAll},
          {"Windows' command",
           CLASSES u"exefile\\shell\\open\\command",
           u"",
           1,
           Sz("\"%1\" %*"),
           {}},
          {"a hijacked command", CLASSES u"comfile\\shell\\open\\command", u"", 1,
           Sz("bad.exe \"%1\""), kAll},
          // Scripts opening in Notepad: an administrator's hardening, no feature blocked.
          {"a script's command changed",
           CLASSES u"cmdfile\\shell\\open\\command",
           u"",
           1,
           Sz("notepad.exe \"%1\""),
           {}},
          {"a debugger in a filter of Task Manager's key",
           IFEO u"taskmgr.exe\\0",
           u"Debugger",
           1,
           Sz("x.exe"),
           {1}},
          {"a debugger for the Settings app",
           IFEO u"SystemSettings.exe",
           u"Debugger",
           1,
           Sz("x.exe"),
           {10, 11}},
      },
      PolScope::kMachine, kAll);
}

TEST(PolCleanup, UserFileHasItsOwnPlaces) {
  Check(
      {
          // The window's own value, with its letter case.
          {"Task Manager's policy", SYS, u"DisableTaskmgr", 4, Dword(1), {1}},
          {"only read under the machine", SR, u"DisableSR", 4, Dword(1), {}},
          {"IFEO is the machine's", IFEO u"taskmgr.exe", u"Debugger", 1, Sz("x.exe"), {}},
          {"a per-user override", CLASSES u".com", u"", 1, Sz("txtfile"), kAll},
          {".reg files opening in Notepad", CLASSES u".reg", u"", 1, Sz("txtfile"), {}},
          {"a per-user copy of Windows' value", CLASSES u".reg", u"", 1, Sz("regfile"), {}},
          {"the RestrictRun switch off", EXP, u"RestrictRun", 4, Dword(0), {}},
      },
      PolScope::kUser, kAll);
}

TEST(PolCleanup, OnlyTheFeaturesAskedFor) {
  Check(
      {
          {"Task Manager's policy", SYS, u"DisableTaskMgr", 4, Dword(1), {1}},
          {"regedit's policy", SYS, u"DisableRegistryTools", 4, Dword(1), {2}},
          {"Task Manager on the list", EXP u"\\DisallowRun", u"1", 1, Sz("taskmgr.exe"), {1}},
          {"regedt32 on the list", EXP u"\\DisallowRun", u"2", 1, Sz("REGEDT32.EXE"), {2}},
          {"blocks everything", CLASSES u".exe", u"", 1, Sz("virfile"), kAll},
      },
      PolScope::kMachine, {2});
}

// What status counts: a setting that, once written, disables (or may); and the known location
// an entry writes, by which a value that comes back is traced to its file.
TEST(PolCleanup, WhichEntriesDisableAndWhereTheyWrite) {
  const struct {
    const char* what;
    std::u16string key, value;
    uint32_t type;
    Bytes data;
    PolScope scope;
    bool disables;
    const char* location;  // "ROOT\\key\\value" of the known location it writes, or nullptr
  } cases[] = {
      {"a DWORD 1", SYS, u"DisableTaskMgr", 4, Dword(1), PolScope::kMachine, true,
       "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System\\"
       "DisableTaskMgr"},
      {"a DWORD 0", SYS, u"DisableTaskMgr", 4, Dword(0), PolScope::kMachine, false,
       "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System\\"
       "DisableTaskMgr"},
      // Explorer reads the first bytes of whatever is stored: a string "0" may disable.
      {"a string 0", SYS, u"DisableTaskmgr", 1, Sz("0"), PolScope::kUser, true,
       "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System\\"
       "DisableTaskmgr"},
      {"the taskbar's own lock, a preference",
       u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer", u"TaskbarSizeMove", 4, Dword(1),
       PolScope::kUser, false,
       "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
       "TaskbarSizeMove"},
      {"set only when missing", SYS, u"**soft.DisableRegistryTools", 4, Dword(1),
       PolScope::kMachine, true,
       "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System\\"
       "DisableRegistryTools"},
      {"a deletion marker", SYS, u"**del.DisableTaskMgr", 1, Sz(" "), PolScope::kMachine, false,
       nullptr},
      {"a debugger", IFEO u"taskmgr.exe", u"Debugger", 1, Sz("x.exe"), PolScope::kMachine, true,
       nullptr},
      {"another's policy", SYS, u"EnableVirtualization", 4, Dword(0), PolScope::kMachine, false,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PolEntry entry{c.key, c.value, c.type, c.data, 0};
    EXPECT_EQ(PolEntryDisables(entry, c.scope), c.disables);
    const PolicyLocation* loc = PolEntryLocation(entry, c.scope);
    EXPECT_EQ(loc ? loc->FullName() : std::string("none"),
              c.location ? std::string(c.location) : std::string("none"));
  }
}

// The value an entry writes, by which a blocker that comes back is traced to its file.
TEST(PolCleanup, TheValueAnEntryWrites) {
  const struct {
    std::u16string key, value;
    PolScope scope;
    const char* name;
  } cases[] = {
      {IFEO u"taskmgr.exe", u"Debugger", PolScope::kMachine,
       "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution "
       "Options\\taskmgr.exe\\Debugger"},
      {CLASSES u".exe", u"", PolScope::kUser, "HKEY_CURRENT_USER\\Software\\Classes\\.exe\\"},
      {EXP, u"**Soft.RestrictRun", PolScope::kUser,
       "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\"
       "RestrictRun"},
      {EXP u"\\DisallowRun", u"**delvals.", PolScope::kUser, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PolEntryValueName(PolEntry{c.key, c.value, 1, Sz("x"), 0}, c.scope), c.name);
}

}  // namespace
}  // namespace qm
