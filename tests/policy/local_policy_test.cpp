// Where the local Group Policy files lie, the names of their copies beside a backup, and the
// backup's records that tie a copy to its file: what undo takes, and what it refuses.
#include "policy/local_policy.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

TEST(LocalPolicy, TheThreeFilesAndTheirCopies) {
  const struct {
    LocalPolicyFile file;
    const char* below;
    const char* tag;
  } files[] = {
      {{PolScope::kMachine, {}}, "GroupPolicy\\Machine\\Registry.pol", "Machine"},
      {{PolScope::kUser, {}}, "GroupPolicy\\User\\Registry.pol", "User"},
      {{PolScope::kUser, "S-1-5-21-7-8-9-1001"},
       "GroupPolicyUsers\\S-1-5-21-7-8-9-1001\\User\\Registry.pol",
       "S-1-5-21-7-8-9-1001"},
  };
  for (const auto& f : files) {
    EXPECT_EQ(f.file.BelowSystem32(), f.below);
    EXPECT_EQ(f.file.Tag(), f.tag);
    const auto back = LocalPolicyFileOfTag(f.tag);
    ASSERT_TRUE(back) << f.tag;
    EXPECT_EQ(back->BelowSystem32(), f.below);
  }
  const struct {
    const char* backup;
    const char* copy;
  } copies[] = {
      {"C:\\Users\\tech\\Documents\\b.reg", "C:\\Users\\tech\\Documents\\b.Machine.Registry.pol"},
      {"C:\\B.REG", "C:\\B.Machine.Registry.pol"},
      // Only a final ".reg" of the file's own name goes.
      {"C:\\backups.reg\\pc17", "C:\\backups.reg\\pc17.Machine.Registry.pol"},
      {"/mnt/usb/pc17.reg.bak", "/mnt/usb/pc17.reg.bak.Machine.Registry.pol"},
      {"C:\\x\\.reg", "C:\\x\\.reg.Machine.Registry.pol"},
  };
  for (const auto& c : copies)
    EXPECT_EQ(PolCopyPath(c.backup, {PolScope::kMachine, {}}), c.copy) << c.backup;
  EXPECT_EQ(FileNameOf("C:\\a/b\\c.reg"), "c.reg");
  EXPECT_EQ(FolderOf("C:\\a/b\\c.reg"), "C:\\a/b\\");
  EXPECT_EQ(FolderOf("c.reg"), "");
}

TEST(LocalPolicy, RecordsUndoTakesAndRefuses) {
  const PolCopyRecord record{{PolScope::kUser, "S-1-5-21-7-8-9-1001"},
                             "b.S-1-5-21-7-8-9-1001.Registry.pol",
                             "C:\\Windows\\system32\\GroupPolicyUsers\\S-1-5-21-7-8-9-1001\\User\\"
                             "Registry.pol"};
  EXPECT_EQ(PolCopyLine(record),
            "Group Policy file | S-1-5-21-7-8-9-1001 | b.S-1-5-21-7-8-9-1001.Registry.pol | "
            "C:\\Windows\\system32\\GroupPolicyUsers\\S-1-5-21-7-8-9-1001\\User\\Registry.pol");
  const struct {
    const char* comment;
    bool record;
    bool bad;
    const char* tag;
    const char* copy;
    const char* original;
  } cases[] = {
      {"Group Policy file | Machine | b.Machine.Registry.pol | C:\\W\\Registry.pol", true, false,
       "Machine", "b.Machine.Registry.pol", "C:\\W\\Registry.pol"},
      {"Group Policy file | user | u.pol | ", true, false, "User", "u.pol", ""},
      // The original is for a person: whatever it holds, even the separator.
      {"Group Policy file | Machine | m.pol | a | b", true, false, "Machine", "m.pol", "a | b"},
      {"a comment of someone else", false, false, nullptr, nullptr, nullptr},
      {"", false, false, nullptr, nullptr, nullptr},
      {"Group Policy file | Machine | m.pol", false, true, nullptr, nullptr, nullptr},
      {"Group Policy file | Computer | m.pol | x", false, true, nullptr, nullptr, nullptr},
      {"Group Policy file | S-1-5-21-1-2-3\\.. | m.pol | x", false, true, nullptr, nullptr,
       nullptr},
      {"Group Policy file | Machine | ..\\m.pol | x", false, true, nullptr, nullptr, nullptr},
      {"Group Policy file | Machine | sub/m.pol | x", false, true, nullptr, nullptr, nullptr},
      {"Group Policy file | Machine | D:m.pol | x", false, true, nullptr, nullptr, nullptr},
      {"Group Policy file | Machine | .. | x", false, true, nullptr, nullptr, nullptr},
      {"Group Policy file | Machine |  | x", false, true, nullptr, nullptr, nullptr},
      {"Group Policy file | Machine | m\x01.pol | x", false, true, nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    const PolCopyLineRead read = ReadPolCopyLine(c.comment);
    EXPECT_EQ(read.record.has_value(), c.record);
    EXPECT_EQ(read.bad, c.bad);
    if (!read.record || !c.record) continue;
    EXPECT_EQ(read.record->file.Tag(), c.tag);
    EXPECT_EQ(read.record->copy_name, c.copy);
    EXPECT_EQ(read.record->original, c.original);
  }
  const PolCopyLineRead again = ReadPolCopyLine(PolCopyLine(record));
  ASSERT_TRUE(again.record);
  EXPECT_EQ(again.record->file.BelowSystem32(), record.file.BelowSystem32());
}

}  // namespace
}  // namespace qm
