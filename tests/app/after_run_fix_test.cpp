// Fixing what the after-run check lists: the backup first (one that quillmar-cli undo takes),
// the changes, the verdict per feature; and the elevated worker on the person's hive by SID.
#include "app/after_run_fix.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/repair_worker.h"
#include "platform/memory/recording_registry.h"
#include "policy/reg_file.h"
#include "policy/undo.h"
#include "tests/policy/pol_for_tests.h"
#include "tests/policy/values_for_tests.h"

namespace qm {
namespace {

using fixtures::Dword;
using fixtures::Text;
namespace pol = pol_fixtures;

#define HKLM "HKEY_LOCAL_MACHINE\\"
#define HKCU "HKEY_CURRENT_USER\\"
// The same relative path is used under both hives, so one value can be planted per person and
// machine-wide.
#define CVP "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\"
#define IFEO "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\"

// Repair is given this as RepairPlace::documents, and the backup lands inside it.
constexpr char kDocuments[] = "C:\\Users\\ana\\Documents";
// The name expected for the first backup: the folder, a fixed prefix and RepairPlace::timestamp,
// then .reg.
constexpr char kBackup[] = "C:\\Users\\ana\\Documents\\quillmar-backup-20260102-030405.reg";
// The machine Group Policy file that Reader() hands out from `files`.
constexpr char kMachinePol[] = "C:\\Windows\\System32\\GroupPolicy\\Machine\\Registry.pol";
// Where the copy of kMachinePol is expected, sharing the backup's base name so the two can be
// matched.
constexpr char kPolCopy[] =
    "C:\\Users\\ana\\Documents\\quillmar-backup-20260102-030405.Machine.Registry.pol";

// A PC as malware leaves it: a machine-wide copy, a debugger, the person's NoRun and a Group
// Policy file; its files in a map.
struct Pc {
  // Registry contents by full value name. Tests also set log.fail_changes so that chosen changes
  // fail.
  mem::RegistryLog log;
  // The disk as these tests see it: Reader() reads from it and both writers of Place() add to it.
  std::map<std::string, std::vector<uint8_t>> files;  // by full path
  // Checked first by both writers of Place(). A listed path fails with its text as the error.
  std::map<std::string, std::string> refuse_writes;   // path -> reason
  // The file as planted, kept to compare with what Repair copies and leaves behind.
  pol::Bytes machine_pol;

  Pc() {
    // Three places blocking two features: DisableTaskMgr machine-wide and the taskmgr.exe debugger
    // for option 1, the person's NoRun for option 3.
    log.typed[HKLM CVP "System\\DisableTaskMgr"] = Dword(1);
    log.typed[HKLM IFEO "taskmgr.exe\\Debugger"] = Text("C:\\bad\\x.exe");
    log.typed[HKCU CVP "Explorer\\NoRun"] = Dword(1);
    // One entry blocks option 1. NoDesktop is not listed by the check, so a repair has to keep it
    // in the file.
    machine_pol = pol::Header();
    pol::Append(machine_pol,
                pol::Entry(u"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer",
                           u"NoDesktop", 4, pol::Dword(1)));
    pol::Append(machine_pol,
                pol::Entry(u"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
                           u"DisableTaskMgr", 4, pol::Dword(1)));
    files[kMachinePol] = machine_pol;
  }

  SystemFileReader Reader() {
    return
        [this](const std::string& below, std::string* path) -> std::optional<std::vector<uint8_t>> {
          *path = "C:\\Windows\\System32\\" + below;
          auto it = files.find(*path);
          if (it == files.end()) return std::nullopt;
          return it->second;
        };
  }
  std::vector<PolicyFileRead> PolicyFiles() {
    // The false argument picks the S-1-5-32-545 file as the last one read, as
    // ReadsThePersonsPolicyFiles in after_run_test shows.
    return ReadPersonPolicyFiles(Reader(), "S-1-5-21-1-2-3-1001", false);
  }
  RepairPlace Place() {
    RepairPlace p;
    p.documents = kDocuments;
    p.timestamp = "20260102-030405";
    // Creates a file only where none exists. kExists makes Repair try another name, as
    // TakenBackupNameGetsANumber checks.
    p.write_new_file = [this](const std::string& path, const std::vector<uint8_t>& bytes,
                              std::string* error) {
      if (refuse_writes.count(path)) {
        *error = refuse_writes[path];
        return NewFileResult::kFailed;
      }
      if (files.count(path)) return NewFileResult::kExists;
      files[path] = bytes;
      return NewFileResult::kWritten;
    };
    // Overwrites whatever is at the path. A refused path returns false and leaves the file as it
    // was.
    p.replace_file = [this](const std::string& path, const std::vector<uint8_t>& bytes,
                            std::string* error) {
      if (refuse_writes.count(path)) {
        *error = refuse_writes[path];
        return false;
      }
      files[path] = bytes;
      return true;
    };
    return p;
  }
  AfterRunCheck Check(const std::vector<int>& ticked) {
    // A fresh registry over the same log, so changes made by an earlier Fix are seen here.
    mem::RecordingRegistry registry(log);
    return WhatIsLeft(registry, ticked, PolicyFiles());
  }
  RepairDone Fix(const std::vector<int>& ticked) {
    // The policy files are read once and given to both WhatIsLeft and Repair, so the repair works
    // on the same bytes the check listed.
    const std::vector<PolicyFileRead> read = PolicyFiles();
    mem::RecordingRegistry registry(log);
    const AfterRunCheck check = WhatIsLeft(registry, ticked, read);
    return Repair(registry, check, read, Place());
  }
  // files.at throws when no backup was written at kBackup. A parse failure fails the test but
  // still returns an empty list.
  std::vector<RegFileEntry> Backup(std::vector<std::string>* comments = nullptr) {
    RegFileError error{};
    auto entries = ReadRegFile(files.at(kBackup), &error, comments);
    EXPECT_TRUE(entries);
    return entries ? *entries : std::vector<RegFileEntry>{};
  }
};

// Value names are the part after the last backslash, with "" for a key's default value, as the
// exefile command further down shows.
bool Has(const std::vector<RegFileEntry>& entries, const std::string& key, const std::string& value,
         const RegValue& data) {
  for (const RegFileEntry& e : entries)
    if (e.key == key && e.value == value && e.data == data) return true;
  return false;
}

TEST(AfterRunFix, BacksUpThenClearsEverythingListed) {
  Pc pc;
  // Nothing in Pc blocks option 4, so the backup holds only the three values of options 1 and 3.
  const RepairDone done = pc.Fix({1, 3, 4});
  ASSERT_TRUE(done.changed) << done.backup_error;
  EXPECT_EQ(done.backup_path, kBackup);
  EXPECT_TRUE(done.failed.empty());

  std::vector<std::string> comments;
  const std::vector<RegFileEntry> backup = pc.Backup(&comments);
  EXPECT_EQ(backup.size(), 3u);
  EXPECT_TRUE(Has(backup, HKLM CVP "System", "DisableTaskMgr", Dword(1)));
  EXPECT_TRUE(Has(backup, HKLM IFEO "taskmgr.exe", "Debugger", Text("C:\\bad\\x.exe")));
  EXPECT_TRUE(Has(backup, HKCU CVP "Explorer", "NoRun", Dword(1)));
  // Undo takes every entry.
  const UndoPlan plan = PlanUndo(backup);
  EXPECT_FALSE(plan.outside);
  EXPECT_FALSE(plan.unsupported);
  // The file's copy, named in the backup, holds it as it was; the file keeps the other entry.
  EXPECT_EQ(pc.files.at(kPolCopy), pc.machine_pol);
  // The second comment line records the copy's name and the original path, which ReadPolCopyLine
  // reads back.
  ASSERT_EQ(comments.size(), 2u);
  const PolCopyLineRead record = ReadPolCopyLine(comments[1]);
  ASSERT_TRUE(record.record);
  EXPECT_EQ(record.record->copy_name, "quillmar-backup-20260102-030405.Machine.Registry.pol");
  EXPECT_EQ(record.record->original, kMachinePol);
  // The rewritten file expected: a fresh header and the NoDesktop entry alone, with DisableTaskMgr
  // gone.
  pol::Bytes kept = pol::Header();
  pol::Append(kept, pol::Entry(u"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer",
                               u"NoDesktop", 4, pol::Dword(1)));
  EXPECT_EQ(pc.files.at(kMachinePol), kept);

  EXPECT_FALSE(pc.log.typed.count(HKLM CVP "System\\DisableTaskMgr"));
  EXPECT_FALSE(pc.log.typed.count(HKLM IFEO "taskmgr.exe\\Debugger"));
  EXPECT_FALSE(pc.log.typed.count(HKCU CVP "Explorer\\NoRun"));
  // Checking again with the same options finds nothing, and JudgeRepair turns that into "open
  // again" per feature.
  const AfterRunCheck again = pc.Check({1, 3, 4});
  EXPECT_TRUE(again.empty());
  const auto results = JudgeRepair({1, 3}, done.failed, again);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(FeatureResultText(results[0], Language::kEnglish), "Task Manager: open again");
  EXPECT_EQ(FeatureResultText(results[1], Language::kSpanish),
            "Comando Ejecutar: vuelve a funcionar");
}

// What blocks only features that were not ticked is neither backed up nor changed.
TEST(AfterRunFix, UntickedFeaturesAreLeftAsTheyAre) {
  Pc pc;
  // DisallowRun with entry 1 naming regedit.exe blocks option 2, as does DisableRegistryTools.
  // Option 2 is not ticked.
  pc.log.typed[HKCU CVP "Explorer\\DisallowRun"] = Dword(1);
  pc.log.typed[HKCU CVP "Explorer\\DisallowRun\\1"] = Text("regedit.exe");
  pc.log.typed[HKLM CVP "System\\DisableRegistryTools"] = Dword(1);
  const RepairDone done = pc.Fix({3});
  ASSERT_TRUE(done.changed);
  EXPECT_EQ(pc.Backup().size(), 1u);  // NoRun alone
  EXPECT_FALSE(pc.log.typed.count(HKCU CVP "Explorer\\NoRun"));
  EXPECT_TRUE(pc.log.typed.count(HKCU CVP "Explorer\\DisallowRun\\1"));
  EXPECT_TRUE(pc.log.typed.count(HKLM CVP "System\\DisableRegistryTools"));
  EXPECT_TRUE(pc.log.typed.count(HKLM CVP "System\\DisableTaskMgr"));
  EXPECT_TRUE(pc.log.typed.count(HKLM IFEO "taskmgr.exe\\Debugger"));
  // The file's only listed entry belongs to option 1, which is not ticked, so the file is not
  // rewritten.
  EXPECT_EQ(pc.files.at(kMachinePol), pc.machine_pol);
}

TEST(AfterRunFix, NothingChangedWithoutItsBackup) {
  // Each case takes away one thing the backup needs: the Documents folder, or one of the two files
  // it must write.
  struct Case {
    const char* what;
    std::string documents;
    std::string refused;  // the path whose write fails
  };
  const Case cases[] = {
      {"no Documents", "", ""},
      {"the backup refused", kDocuments, kBackup},
      {"the Group Policy file's copy refused", kDocuments, kPolCopy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pc pc;
    if (!c.refused.empty()) pc.refuse_writes[c.refused] = "Access is denied.";
    const std::vector<PolicyFileRead> read = pc.PolicyFiles();
    mem::RecordingRegistry registry(pc.log);
    const AfterRunCheck check = WhatIsLeft(registry, {1, 3}, read);
    RepairPlace place = pc.Place();
    // An empty folder leaves Repair nowhere to put the backup.
    place.documents = c.documents;
    const RepairDone done = Repair(registry, check, read, place);
    // Even a refused copy of the policy file stops every registry change. The reason is reported
    // and everything stays as planted.
    EXPECT_FALSE(done.changed);
    EXPECT_FALSE(done.backup_error.empty());
    EXPECT_TRUE(pc.log.typed.count(HKLM CVP "System\\DisableTaskMgr"));
    EXPECT_TRUE(pc.log.typed.count(HKLM IFEO "taskmgr.exe\\Debugger"));
    EXPECT_TRUE(pc.log.typed.count(HKCU CVP "Explorer\\NoRun"));
    EXPECT_EQ(pc.files.at(kMachinePol), pc.machine_pol);
  }
}

TEST(AfterRunFix, TakenBackupNameGetsANumber) {
  Pc pc;
  // The first name is taken by unrelated bytes. The backup gets the -2 name and those bytes stay
  // untouched.
  pc.files[kBackup] = {1, 2, 3};
  const RepairDone done = pc.Fix({3});
  EXPECT_EQ(done.backup_path, "C:\\Users\\ana\\Documents\\quillmar-backup-20260102-030405-2.reg");
  EXPECT_EQ(pc.files.at(kBackup), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(AfterRunFix, RefusedChangeFailsItsFeatureOnly) {
  Pc pc;
  // Only the debugger change fails. The failure is kept under option 1 alone, and option 3 still
  // ends open again.
  pc.log.fail_changes[HKLM IFEO "taskmgr.exe\\Debugger"] = 5;
  const RepairDone done = pc.Fix({1, 3});
  ASSERT_TRUE(done.changed);
  ASSERT_EQ(done.failed.size(), 1u);
  ASSERT_TRUE(done.failed.count(1));
  EXPECT_FALSE(done.failed.at(1).empty());
  const auto results = JudgeRepair({1, 3}, done.failed, pc.Check({1, 3}));
  EXPECT_EQ(results[0].state, FeatureState::kFailed);
  // The reason recorded in `failed` is quoted inside the feature's text.
  EXPECT_EQ(FeatureResultText(results[0], Language::kEnglish),
            "Task Manager: failed (" + done.failed.at(1) + ")");
  EXPECT_EQ(results[1].state, FeatureState::kOpenAgain);
}

// As quillmar-cli fix does: a value of more than 1 MiB, which undo refuses to write back, is
// neither backed up nor changed; its feature fails with the reason, naming it. One of exactly
// 1 MiB is backed up and cleared, and the other ticked features are fixed all the same.
TEST(AfterRunFix, AValueUndoCouldNotPutBackIsReportedAndLeftAlone) {
  // One byte over 1 MiB versus exactly 1 MiB: the pair pins the limit of what undo writes back.
  const RegValue too_big{kRegBinary, std::vector<uint8_t>(1024 * 1024 + 1, 7)};
  const RegValue largest{kRegBinary, std::vector<uint8_t>(1024 * 1024, 9)};
  // left: whether the value must stay in place and be reported as option 1's failure.
  const struct {
    const char* what;
    std::string name;  // planted with `data`, in place of the Pc's value there
    RegValue data;
    bool left;
  } cases[] = {
      {"a machine-wide value", HKLM CVP "System\\DisableTaskMgr", too_big, true},
      {"a debugger", HKLM IFEO "taskmgr.exe\\Debugger", too_big, true},
      {"a value of 1 MiB", HKLM CVP "System\\DisableTaskMgr", largest, false},
      {"a debugger of 1 MiB", HKLM IFEO "taskmgr.exe\\Debugger", largest, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Pc pc;
    // Replaces the Pc's value at that name only. Option 1's other planted value stays as it was.
    pc.log.typed[c.name] = c.data;
    const std::vector<PolicyFileRead> read = pc.PolicyFiles();
    mem::RecordingRegistry registry(pc.log);
    const AfterRunCheck check = WhatIsLeft(registry, {1, 3}, read);
    RepairPlace place = pc.Place();
    // Spanish, so that the reason text at the end is checked in that language.
    place.language = Language::kSpanish;
    const RepairDone done = Repair(registry, check, read, place);
    ASSERT_TRUE(done.changed) << done.backup_error;
    const std::vector<RegFileEntry> backup = pc.Backup();
    // Splits at the last backslash into key and value name, as backup entries store them.
    const size_t cut = c.name.rfind('\\');
    EXPECT_EQ(Has(backup, c.name.substr(0, cut), c.name.substr(cut + 1), c.data), !c.left);
    // With the large value left out, the backup is still one that undo accepts.
    EXPECT_FALSE(PlanUndo(backup).unsupported);
    EXPECT_EQ(pc.log.typed.count(c.name), c.left ? 1u : 0u);
    if (c.left) {
      EXPECT_EQ(pc.log.typed.at(c.name), c.data);
    }
    EXPECT_FALSE(pc.log.typed.count(HKCU CVP "Explorer\\NoRun"));
    // Option 3 is fixed whatever becomes of option 1.
    EXPECT_EQ(done.failed.count(3), 0u);
    ASSERT_EQ(done.failed.count(1), c.left ? 1u : 0u);
    // The rest checks only the text for a value left alone.
    if (!c.left) continue;
    // The reason names the value by its full registry name.
    EXPECT_EQ(
        FeatureResultText(JudgeRepair({1}, done.failed, pc.Check({1}))[0], Language::kSpanish),
        "Administrador de tareas: no se pudo (se dej\xC3\xB3 como estaba, porque "
        "quillmar-cli undo no podr\xC3\xAD"
        "a volver a ponerlo: " +
            c.name + ")");
  }
}

TEST(AfterRunFix, GroupPolicyFileThatCannotBeRewrittenFailsItsFeature) {
  Pc pc;
  // Only the rewrite of the policy file fails. Its error text becomes option 1's failure as given,
  // and `changed` is still true.
  pc.refuse_writes[kMachinePol] = "The file is locked.";
  const RepairDone done = pc.Fix({1});
  ASSERT_TRUE(done.changed);
  ASSERT_TRUE(done.failed.count(1));
  EXPECT_EQ(done.failed.at(1), "The file is locked.");
}

TEST(AfterRunFix, WhatIsThereAgainCameBackWithItsLikelyWriter) {
  // Built by hand: a check after a repair with no refusals, so what it lists counts as having come
  // back.
  AfterRunCheck again;
  again.items = {
      {1, LeftKind::kMachineValue, HKLM CVP "System\\DisableTaskMgr", "", true},
      {2, LeftKind::kMachineValue, HKLM CVP "System\\DisableRegistryTools", "", true},
      {2, LeftKind::kPolicyFile, kMachinePol, HKLM CVP "System\\DisableRegistryTools", true},
  };
  const auto results = JudgeRepair({1, 2, 3}, {}, again);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(FeatureResultText(results[0], Language::kEnglish),
            "Task Manager: came back: something writes it again (a program running on this PC)");
  EXPECT_EQ(
      FeatureResultText(results[1], Language::kEnglish),
      "Registry Editor: came back: something writes it again (" + std::string(kMachinePol) + ")");
  // Option 3 has nothing in the check, so it is open again.
  EXPECT_EQ(results[2].state, FeatureState::kOpenAgain);
  // A refusal is said as such, whatever is there now.
  EXPECT_EQ(JudgeRepair({1}, {{1, "Access is denied."}}, again)[0].state, FeatureState::kFailed);
}

// The worker: an administrator's registry, where HKEY_CURRENT_USER is the administrator's and
// the person is HKEY_USERS\<SID>.
constexpr char kSid[] = "S-1-5-21-1-2-3-1001";
// The person's hive as the administrator's registry names it.
#define ANA "HKEY_USERS\\S-1-5-21-1-2-3-1001\\"
// The profile path record for the SID, which PersonDocuments builds the Documents folder from.
#define PROFILE                                                                                 \
  "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5-21-" \
  "1-2-3-1001\\ProfileImagePath"
// The person's shell-folder record for Documents, which the worker must not take its location
// from.
#define PERSONAL \
  ANA "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders\\Personal"

struct WorkerPc : Pc {
  WorkerPc() {
    log.typed.erase(HKCU CVP "Explorer\\NoRun");
    // The administrator's own lock stays: it is not the person's.
    log.typed[HKCU CVP "Explorer\\NoRun"] = Dword(1);
    log.typed[ANA CVP "Explorer\\NoRun"] = Dword(1);
    // One command under the person's Software\Classes and another in the SID_Classes hive.
    // FixesThePersonsHiveBySid shows that only the _Classes one is cleared.
    log.typed[ANA "Software\\Classes\\exefile\\shell\\open\\command\\"] = Text("C:\\bad\\y.exe");
    // Stored unexpanded, so the worker has to go through m.expand to reach a C: path.
    log.typed[PROFILE] = Text("%SystemDrive%\\Users\\ana", kRegExpandSz);
    log.typed[PERSONAL] = Text("%USERPROFILE%\\Documents", kRegExpandSz);
    log.typed["HKEY_USERS\\S-1-5-21-1-2-3-1001_Classes\\exefile\\shell\\open\\command\\"] =
        Text("C:\\bad\\z.exe");
  }
  WorkerResult Run(const std::vector<int>& features) {
    mem::RecordingRegistry registry(log);
    WorkerMachine m;
    m.read_system_file = Reader();
    // Reports no administrator for any SID it is asked about.
    m.is_administrator = [](const std::string&) { return std::optional<bool>(false); };
    m.expand = [](const std::string& s) {
      // Expands only a leading %SystemDrive% (13 characters), so "%SystemDrive%\Users\x" gives
      // "C:\Users\x". Every other text is returned unchanged, so %USERPROFILE% is never expanded.
      return s.rfind("%SystemDrive%", 0) == 0 ? "C:" + s.substr(13) : s;
    };
    // The writer of the place as the tests give it, here only as the guarded one: with the folder
    // it is kept to.
    m.place = Place();
    // Without guarded_writer the worker gets no write_new_file_inside.
    // NoBackupWithoutTheWriterKeptToTheProfile expects kNoBackup then.
    if (guarded_writer)
      m.write_new_file_inside = [this, write = m.place.write_new_file](
                                    const std::string& folder, const std::string& path,
                                    const std::vector<uint8_t>& bytes, std::string* error) {
        // Records the folder each write is bound to, then writes through the Place() writer.
        inside.insert(folder);
        return write(path, bytes, error);
      };
    // Counts calls. FixesThePersonsHiveBySid expects exactly one.
    m.settle = [this] { ++settled; };
    return RunRepairWorker(registry, {kSid, features}, m);
  }
  int settled = 0;
  bool guarded_writer = true;
  std::set<std::string> inside;  // the folders the worker kept its writes to
};

TEST(RepairWorker, FixesThePersonsHiveBySid) {
  WorkerPc pc;
  // Option 1 clears the machine-wide DisableTaskMgr, and option 3 clears NoRun under the SID
  // rather than under HKEY_CURRENT_USER.
  const WorkerResult r = pc.Run({1, 3});
  EXPECT_EQ(r.status, WorkerResult::kDone);
  EXPECT_TRUE(r.failed.empty());
  EXPECT_EQ(pc.settled, 1);
  EXPECT_FALSE(pc.log.typed.count(ANA CVP "Explorer\\NoRun"));
  EXPECT_FALSE(pc.log.typed.count(HKLM CVP "System\\DisableTaskMgr"));
  // The person's own file types are their _Classes hive; the administrator's HKCU is untouched.
  EXPECT_FALSE(pc.log.typed.count(
      "HKEY_USERS\\S-1-5-21-1-2-3-1001_Classes\\exefile\\shell\\open\\command\\"));
  EXPECT_TRUE(pc.log.typed.count(HKCU CVP "Explorer\\NoRun"));
  EXPECT_TRUE(pc.log.typed.count(ANA "Software\\Classes\\exefile\\shell\\open\\command\\"));
  // The backup names the person's values by SID, in the person's Documents.
  const std::vector<RegFileEntry> backup = pc.Backup();
  EXPECT_TRUE(Has(backup, ANA CVP "Explorer", "NoRun", Dword(1)));
  EXPECT_TRUE(Has(backup, "HKEY_USERS\\S-1-5-21-1-2-3-1001_Classes\\exefile\\shell\\open\\command",
                  "", Text("C:\\bad\\z.exe")));
  for (const RegFileEntry& e : backup)
    EXPECT_EQ(e.key.find("HKEY_CURRENT_USER"), std::string::npos);
}

TEST(RepairWorker, RefusesAPersonWhoIsNotSignedIn) {
  WorkerPc pc;
  // Removes every HKEY_USERS value, the _Classes hive's included. erase returns the next iterator,
  // so nothing is skipped.
  for (auto it = pc.log.typed.begin(); it != pc.log.typed.end();)
    it = it->first.rfind("HKEY_USERS\\", 0) == 0 ? pc.log.typed.erase(it) : std::next(it);
  EXPECT_EQ(pc.Run({1}).status, WorkerResult::kNoHive);
  // Nothing is changed, not even the machine-wide values.
  EXPECT_TRUE(pc.log.typed.count(HKLM CVP "System\\DisableTaskMgr"));
}

TEST(RepairWorker, NothingWrittenWhenNothingIsLeft) {
  WorkerPc pc;
  // A hijacked way of starting programs blocks every feature: gone here.
  pc.log.typed.erase("HKEY_USERS\\S-1-5-21-1-2-3-1001_Classes\\exefile\\shell\\open\\command\\");
  // Once the _Classes command is gone nothing blocks option 6, so nothing is written, not even a
  // backup.
  EXPECT_EQ(pc.Run({6}).status, WorkerResult::kDone);
  EXPECT_FALSE(pc.files.count(kBackup));
}

// The worker writes with an administrator's rights: the person's own shell-folder record, which
// they may point anywhere, never chooses where.
TEST(RepairWorker, PersonsDocumentsComeFromTheirProfileAlone) {
  struct Case {
    const char* what;
    std::optional<RegValue> profile;
    std::optional<RegValue> personal;
  };
  const RegValue system_drive = Text("%SystemDrive%\\Users\\ana", kRegExpandSz);
  const RegValue usual = Text("%USERPROFILE%\\Documents", kRegExpandSz);
  // Each case varies the profile path or the shell-folder record. Every one must give the same
  // Documents folder under the profile.
  const Case cases[] = {
      {"the usual record", system_drive, usual},
      {"a record to System32", system_drive, Text("C:\\Windows\\System32")},
      {"a record to another person's folder", system_drive, Text("C:\\Users\\bob\\Documents")},
      {"a record climbing out", system_drive,
       Text("%USERPROFILE%\\..\\..\\Windows\\System32", kRegExpandSz)},
      {"a record of their session's variable", system_drive,
       Text("%OneDrive%\\Documents", kRegExpandSz)},
      {"no record", system_drive, std::nullopt},
      {"a record that is not text", system_drive, Dword(1)},
      {"a profile without variables", Text("C:\\Users\\ana"), Text("D:\\Ana's papers")},
      {"a profile with a trailing backslash", Text("C:\\Users\\ana\\"), usual},
  };
  const auto expand = [](const std::string& s) {
    return s.rfind("%SystemDrive%", 0) == 0 ? "C:" + s.substr(13) : s;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkerPc pc;
    // Replaces the WorkerPc's profile record with the case's.
    pc.log.typed[PROFILE] = *c.profile;
    pc.log.typed.erase(PERSONAL);
    if (c.personal) pc.log.typed[PERSONAL] = *c.personal;
    mem::RecordingRegistry registry(pc.log);
    // Only the profile path decides. Records pointing to System32, to another person's folder, or
    // climbing out with .. change nothing.
    EXPECT_EQ(PersonDocuments(registry, kSid, expand), "C:\\Users\\ana\\Documents");
    // The whole worker: the backup lands there, written only by the writer kept to the profile.
    ASSERT_EQ(pc.Run({1}).status, WorkerResult::kDone);
    EXPECT_TRUE(pc.files.count(kBackup));
    // The only folder any write is bound to is the profile folder itself.
    EXPECT_EQ(pc.inside, std::set<std::string>{"C:\\Users\\ana"});
    for (const auto& [path, bytes] : pc.files) {
      // The policy file is rewritten where it lies, so it is the one path allowed outside
      // Documents.
      if (path == kMachinePol) continue;
      EXPECT_EQ(path.rfind("C:\\Users\\ana\\Documents\\", 0), 0u) << path;
    }
  }
  // With no profile record for the SID there is no Documents folder, and the result is an empty
  // string.
  WorkerPc unlisted;
  unlisted.log.typed.erase(PROFILE);
  mem::RecordingRegistry registry(unlisted.log);
  EXPECT_EQ(PersonDocuments(registry, kSid, expand), "");
}

// Without the writer that stays inside the profile the worker writes nothing, so changes nothing.
TEST(RepairWorker, NoBackupWithoutTheWriterKeptToTheProfile) {
  WorkerPc pc;
  pc.guarded_writer = false;
  EXPECT_EQ(pc.Run({1}).status, WorkerResult::kNoBackup);
  EXPECT_FALSE(pc.files.count(kBackup));
  EXPECT_TRUE(pc.log.typed.count(ANA CVP "Explorer\\NoRun"));
}

}  // namespace
}  // namespace qm
