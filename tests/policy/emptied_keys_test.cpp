// A per-user association override deleted by a fix: the keys it leaves empty, which would hide
// the machine's key in the merged HKEY_CLASSES_ROOT, are deleted with it up to Software\Classes,
// recorded in the backup, and made again by undo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory/recording_registry.h"
#include "policy/blockers.h"
#include "policy/undo.h"
#include "tests/policy/values_for_tests.h"

namespace qm {
namespace {

using fixtures::Dword;
using fixtures::Text;

#define CU_CLASSES "HKEY_CURRENT_USER\\Software\\Classes\\"

const std::vector<int> kAll = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// The calls that changed something, in order.
std::vector<std::string> Changes(const mem::RegistryLog& log) {
  std::vector<std::string> out;
  for (const std::string& c : log.calls)
    if (c.starts_with("delete ") || c.starts_with("set ") || c.starts_with("write "))
      out.push_back(c);
  return out;
}

// An emptied per-user key would hide the machine's whole key in the merged HKEY_CLASSES_ROOT:
// the keys an override's deletion leaves empty go with it, up to Software\Classes, no further.
TEST(EmptiedKeys, KeysAnOverrideLeavesEmptyAreDeletedAndRecorded) {
  const std::string command = CU_CLASSES "exefile\\shell\\open\\command\\";
  const struct {
    const char* what;
    std::vector<std::pair<std::string, RegValue>> besides;  // what else the user's classes hold
    std::vector<std::string> emptied;                       // below CU_CLASSES
  } cases[] = {
      {"nothing else",
       {},
       {"exefile", "exefile\\shell", "exefile\\shell\\open", "exefile\\shell\\open\\command"}},
      {"another verb of exefile",
       {{CU_CLASSES "exefile\\shell\\runas\\command\\", Text("\"%1\" %*")}},
       {"exefile\\shell\\open", "exefile\\shell\\open\\command"}},
      {"a value of exefile itself",
       {{CU_CLASSES "exefile\\EditFlags", Dword(0x38)}},
       {"exefile\\shell", "exefile\\shell\\open", "exefile\\shell\\open\\command"}},
      {"a value beside the command's default",
       {{CU_CLASSES "exefile\\shell\\open\\command\\IsolatedCommand", Text("\"%1\" %*")}},
       {}},
      {"a key below the command",
       {{CU_CLASSES "exefile\\shell\\open\\command\\x\\y", Dword(1)}},
       {}},
      {"other types beside",
       {{CU_CLASSES ".txt\\", Text("txtfile")}},
       {"exefile", "exefile\\shell", "exefile\\shell\\open", "exefile\\shell\\open\\command"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mem::RegistryLog log;
    log.typed[command] = Text("C:\\x\\bad.exe \"%1\"");
    for (const auto& [name, value] : c.besides) log.typed[name] = value;
    mem::RecordingRegistry registry(log);
    const std::vector<Blocker> found = FindBlockers(registry, kAll);
    ASSERT_EQ(found.size(), 1u);
    std::vector<std::string> expected;
    for (const std::string& key : c.emptied) expected.push_back(CU_CLASSES + key);
    EXPECT_EQ(found[0].emptied_keys, expected);

    // The backup: the emptied keys above the value's own, each a key with no value, then the value.
    std::vector<std::string> backup;
    for (const RegFileEntry& e : BlockerBackupEntries(found))
      backup.push_back(e.key_only ? "[" + e.key + "]" : e.key + "|" + e.value);
    std::vector<std::string> expected_backup;
    for (const std::string& key : c.emptied)
      if (key != "exefile\\shell\\open\\command")
        expected_backup.push_back("[" CU_CLASSES + key + "]");
    expected_backup.push_back(CU_CLASSES "exefile\\shell\\open\\command|");
    EXPECT_EQ(backup, expected_backup);

    log.calls.clear();
    const std::vector<BlockerOutcome> outcomes = ApplyBlockerFix(registry, found);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].outcome, Outcome::kCleared);
    std::vector<std::string> deleted;
    for (const std::string& call : Changes(log))
      if (call.starts_with("delete key ")) deleted.push_back(call.substr(11));
    std::vector<std::string> innermost_first(expected.rbegin(), expected.rend());
    EXPECT_EQ(deleted, innermost_first);
    // Software\Classes itself is never deleted, nor is what else it holds.
    for (const auto& [name, value] : c.besides) EXPECT_EQ(log.typed.count(name), 1u) << name;
    EXPECT_EQ(registry.SubkeyNames("HKEY_CURRENT_USER\\Software"),
              std::vector<std::string>{"Classes"});
  }
}

TEST(EmptiedKeys, AnEmptiedKeyThatCannotBeDeletedFailsTheOverride) {
  mem::RegistryLog log;
  log.typed[CU_CLASSES ".exe\\"] = Text("evilfile");
  log.fail_changes[CU_CLASSES ".exe"] = kAccessDenied;
  mem::RecordingRegistry registry(log);
  const auto outcomes = ApplyBlockerFix(registry, FindBlockers(registry, kAll));
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].outcome, Outcome::kNeedsAdmin);
  EXPECT_EQ(outcomes[0].reason, "The value was deleted, but its key " CU_CLASSES
                                ".exe stays, empty, and hides the machine's: Access is denied.");
  EXPECT_EQ(log.typed.count(CU_CLASSES ".exe\\"), 0u);
}

TEST(EmptiedKeys, UndoOfTheBackupMakesTheEmptiedKeysAgain) {
  mem::RegistryLog log;
  log.typed[CU_CLASSES "exefile\\shell\\open\\command\\"] = Text("C:\\x\\bad.exe");
  log.typed[CU_CLASSES ".exe\\"] = Text("evilfile");
  mem::RecordingRegistry registry(log);
  const std::vector<Blocker> found = FindBlockers(registry, kAll);
  const std::vector<uint8_t> backup = WriteRegFile(BlockerBackupEntries(found));
  ApplyBlockerFix(registry, found);
  EXPECT_TRUE(registry.SubkeyNames("HKEY_CURRENT_USER\\Software\\Classes").empty());

  RegFileError error{};
  const auto entries = ReadRegFile(backup, &error);
  ASSERT_TRUE(entries.has_value());
  const UndoPlan plan = PlanUndo(*entries);
  EXPECT_EQ(plan.outside, nullptr);
  for (const ValueOutcome& v : ApplyUndo(registry, plan)) EXPECT_EQ(v.outcome, Outcome::kRestored);
  EXPECT_EQ(registry.SubkeyNames(CU_CLASSES "exefile\\shell"), std::vector<std::string>{"open"});
  EXPECT_EQ(registry.ReadValue(CU_CLASSES "exefile\\shell\\open\\command\\"),
            Text("C:\\x\\bad.exe"));
  EXPECT_EQ(registry.ReadValue(CU_CLASSES ".exe\\"), Text("evilfile"));
}

}  // namespace
}  // namespace qm
