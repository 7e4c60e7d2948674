// Where the local Group Policy files lie, whose settings each holds, the names of their copies
// beside a backup, and the backup's records that tie a copy to its file: what undo takes, and what
// it refuses.
#include "policy/local_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qm {
namespace {

// Each row is checked both ways: a file gives its path under System32, its tag and its audience,
// and the tag alone must lead back through LocalPolicyFileOfTag to the same path and audience.
TEST(LocalPolicy, TheFilesWhoTheyAreForAndTheirCopies) {
  const struct {
    LocalPolicyFile file;
    const char* below;
    // The machine file's tag is Machine, the shared user file's is User, and a file with a SID
    // takes the SID itself as its tag.
    const char* tag;
    PolAudience audience;
  } files[] = {
      {{PolScope::kMachine, {}},
       "GroupPolicy\\Machine\\Registry.pol",
       "Machine",
       PolAudience::kMachine},
      {{PolScope::kUser, {}}, "GroupPolicy\\User\\Registry.pol", "User", PolAudience::kEveryUser},
      {{PolScope::kUser, "S-1-5-21-7-8-9-1001"},
       "GroupPolicyUsers\\S-1-5-21-7-8-9-1001\\User\\Registry.pol",
       "S-1-5-21-7-8-9-1001",
       PolAudience::kOneUser},
      {{PolScope::kUser, "S-1-5-32-544"},
       "GroupPolicyUsers\\S-1-5-32-544\\User\\Registry.pol",
       "S-1-5-32-544",
       PolAudience::kAdministrators},
      {{PolScope::kUser, "S-1-5-32-545"},
       "GroupPolicyUsers\\S-1-5-32-545\\User\\Registry.pol",
       "S-1-5-32-545",
       PolAudience::kNonAdministrators},
      // Another well-known group has no file of its own: a SID like any account's.
      {{PolScope::kUser, "S-1-5-32-546"},
       "GroupPolicyUsers\\S-1-5-32-546\\User\\Registry.pol",
       "S-1-5-32-546",
       PolAudience::kOneUser},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.tag);
    EXPECT_EQ(f.file.BelowSystem32(), f.below);
    EXPECT_EQ(f.file.Tag(), f.tag);
    EXPECT_EQ(f.file.Audience(), f.audience);
    // ForOneUser holds exactly when the audience is kOneUser, so the -544 and -545 group files are
    // not one user's, while -546 is.
    EXPECT_EQ(f.file.ForOneUser(), f.audience == PolAudience::kOneUser);
    const auto back = LocalPolicyFileOfTag(f.tag);
    // ASSERT_TRUE returns from the whole test, not only this row, so a tag that finds no file
    // skips every later row and every check after the loop.
    ASSERT_TRUE(back) << f.tag;
    EXPECT_EQ(back->BelowSystem32(), f.below);
    EXPECT_EQ(back->Audience(), f.audience);
  }
  // A tag read from a backup in another letter case names the same file.
  EXPECT_EQ(LocalPolicyFileOfTag("s-1-5-32-545")->Audience(), PolAudience::kNonAdministrators);

  // Which group's file a user gets: theirs, or both when it cannot be told.
  const auto sids = [](const std::vector<LocalPolicyFile>& files) {
    std::vector<std::string> found;
    // SIDs are kept in the order returned, so the comparisons below also check order: when
    // membership is unknown, the -544 file comes before the -545 one.
    for (const LocalPolicyFile& f : files) found.push_back(f.sid);
    return found;
  };
  EXPECT_EQ(sids(GroupFilesFor(true)), std::vector<std::string>{"S-1-5-32-544"});
  EXPECT_EQ(sids(GroupFilesFor(false)), std::vector<std::string>{"S-1-5-32-545"});
  EXPECT_EQ(sids(GroupFilesFor(std::nullopt)),
            (std::vector<std::string>{"S-1-5-32-544", "S-1-5-32-545"}));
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
  // The copy's path is the backup's path with a final ".reg" dropped, in any letter case, then
  // ".", the tag and ".Registry.pol": "C:\B.REG" becomes "C:\B" plus ".Machine.Registry.pol". A
  // name that is only ".reg" keeps it.
  for (const auto& c : copies)
    EXPECT_EQ(PolCopyPath(c.backup, {PolScope::kMachine, {}}), c.copy) << c.backup;
  // The last separator of either kind ends the folder; FolderOf keeps that separator, and a bare
  // name has an empty folder.
  EXPECT_EQ(FileNameOf("C:\\a/b\\c.reg"), "c.reg");
  EXPECT_EQ(FolderOf("C:\\a/b\\c.reg"), "C:\\a/b\\");
  EXPECT_EQ(FolderOf("c.reg"), "");
}

TEST(LocalPolicy, RecordsUndoTakesAndRefuses) {
  const PolCopyRecord record{{PolScope::kUser, "S-1-5-21-7-8-9-1001"},
                             "b.S-1-5-21-7-8-9-1001.Registry.pol",
                             "C:\\Windows\\system32\\GroupPolicyUsers\\S-1-5-21-7-8-9-1001\\User\\"
                             "Registry.pol"};
  // The fields follow the fixed words "Group Policy file", joined by " | ": the tag, the copy's
  // bare name, then the original's full path.
  EXPECT_EQ(PolCopyLine(record),
            "Group Policy file | S-1-5-21-7-8-9-1001 | b.S-1-5-21-7-8-9-1001.Registry.pol | "
            "C:\\Windows\\system32\\GroupPolicyUsers\\S-1-5-21-7-8-9-1001\\User\\Registry.pol");
  // The tag is read in any letter case ("user" gives User). The original may be empty or hold " |
  // ", so only the first three separators split. A missing field, an unknown tag, a SID with a
  // path step, or a copy name that is empty, "..", or holds a separator, a drive prefix or a
  // control character is bad.
  const struct {
    const char* comment;
    bool record;
    // bad marks a comment that starts like a record but cannot be read as one; another comment,
    // empty ones included, is neither a record nor bad.
    bool bad;
    const char* tag;
    const char* copy;
    const char* original;
  } cases[] = {
      {"Group Policy file | Machine | b.Machine.Registry.pol | C:\\W\\Registry.pol", true, false,
       "Machine", "b.Machine.Registry.pol", "C:\\W\\Registry.pol"},
      {"Group Policy file | user | u.pol | ", true, false, "User", "u.pol", ""},
      {"Group Policy file | S-1-5-32-544 | b.S-1-5-32-544.Registry.pol | C:\\W\\Registry.pol", true,
       false, "S-1-5-32-544", "b.S-1-5-32-544.Registry.pol", "C:\\W\\Registry.pol"},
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
    // Fields are compared only when a record was both expected and read; a mismatch in having one
    // is already reported above.
    if (!read.record || !c.record) continue;
    EXPECT_EQ(read.record->file.Tag(), c.tag);
    EXPECT_EQ(read.record->copy_name, c.copy);
    EXPECT_EQ(read.record->original, c.original);
  }
  // A line written by PolCopyLine must read back as the same file, judged by its path below
  // System32.
  const PolCopyLineRead again = ReadPolCopyLine(PolCopyLine(record));
  ASSERT_TRUE(again.record);
  EXPECT_EQ(again.record->file.BelowSystem32(), record.file.BelowSystem32());
}

}  // namespace
}  // namespace qm
