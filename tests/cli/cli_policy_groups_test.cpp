// quillmar-cli and the local Group Policy files for every administrator
// (GroupPolicyUsers\S-1-5-32-544) and for every user who is not one (S-1-5-32-545): reported
// with the users they apply to where Windows tells who is an administrator, with the machine's
// values where it cannot (offline), and copied, cleaned and restored once however many users
// they apply to.
#include "tests/cli/cli_fixture.h"

namespace qm {
namespace {
using namespace cli_fixture;

const char kAdminsPol[] =
    "C:\\Windows\\System32\\GroupPolicyUsers\\S-1-5-32-544\\User\\Registry.pol";
const char kOthersPol[] =
    "C:\\Windows\\System32\\GroupPolicyUsers\\S-1-5-32-545\\User\\Registry.pol";
const char kTech[] = "S-1-5-21-10-20-30-500";

// The administrators' file turns Task Manager and the Registry Editor off beside another's
// setting; everyone else's turns Run off.
struct GroupFiles {
  const pol::Bytes other = pol::Entry(u"Software\\Policies\\Vendor", u"Setting", 4, pol::Dword(7));
  const pol::Bytes taskmgr = pol::Entry(POL_SYS, u"DisableTaskMgr", 4, pol::Dword(1));
  const pol::Bytes regedit = pol::Entry(POL_SYS, u"DisableRegistryTools", 4, pol::Dword(1));
  const pol::Bytes no_run = pol::Entry(POL_EXP, u"NoRun", 4, pol::Dword(1));
  const pol::Bytes admins = PolicyFiles::File({other, taskmgr, regedit});
  const pol::Bytes others = PolicyFiles::File({no_run});

  void PutIn(Tool& tool) const {
    tool.files[kAdminsPol] = admins;
    tool.files[kOthersPol] = others;
  }
};

// (value, file, user's SID or "" for none) of every entry a status report names.
std::vector<std::tuple<std::string, std::string, std::string>> Entries(const Json& report) {
  std::vector<std::tuple<std::string, std::string, std::string>> out;
  for (const Json& f : report["features"])
    for (const Json& e : f["group_policy_entries"])
      out.emplace_back(e["value"], e["file"], e["user"].is_null() ? "" : e["user"]["sid"]);
  return out;
}

std::vector<std::string> FilesLookedAt(const Json& report) {
  std::vector<std::string> out;
  for (const Json& f : report["group_policy_files"]) out.push_back(f["which"]);
  return out;
}

TEST(CliPolicyGroups, TheGroupsFileGoesWithTheUserItAppliesTo) {
  using Entry = std::tuple<std::string, std::string, std::string>;
  const struct {
    const char* what;
    std::optional<bool> administrator;  // nullopt: Windows cannot tell
    std::vector<Entry> entries;
    std::vector<std::string> files;
  } cases[] = {
      {"an administrator",
       true,
       {{"DisableTaskMgr", kAdminsPol, kTech}, {"DisableRegistryTools", kAdminsPol, kTech}},
       {"Machine", "User", kTech, "S-1-5-32-544"}},
      {"not an administrator",
       false,
       {{"NoRun", kOthersPol, kTech}},
       {"Machine", "User", kTech, "S-1-5-32-545"}},
      {"cannot be told",
       std::nullopt,
       {{"DisableTaskMgr", kAdminsPol, kTech},
        {"DisableRegistryTools", kAdminsPol, kTech},
        {"NoRun", kOthersPol, kTech}},
       {"Machine", "User", kTech, "S-1-5-32-544", "S-1-5-32-545"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Tool tool;
    GroupFiles().PutIn(tool);
    if (c.administrator)
      tool.administrators[kTech] = *c.administrator;
    else
      tool.administrators.clear();
    const CliResult r = tool.Run({"status", "--json"});
    EXPECT_EQ(r.exit_code, 1) << r.out;
    const Json report = Json::parse(r.out);
    EXPECT_EQ(Entries(report), c.entries);
    EXPECT_EQ(FilesLookedAt(report), c.files);
    EXPECT_EQ(report["disabled_features"], c.entries.size());
  }

  // Said in the text, in both languages, with whom the file is for.
  Tool tool;
  GroupFiles().PutIn(tool);
  EXPECT_NE(tool.Run({"status"})
                .out.find("\\DisableTaskMgr = REG_DWORD 1: set by the local Group Policy file " +
                          std::string(kAdminsPol) + " (for every administrator)\n"),
            std::string::npos);
  tool.administrators[kTech] = false;
  EXPECT_NE(tool.Run({"status", "--lang", "es"})
                .out.find("NoRun = REG_DWORD 1: lo fija el archivo local de directiva de grupo " +
                          std::string(kOthersPol) +
                          " (para todos los usuarios que no son administradores)\n"),
            std::string::npos);
}

// Ana and Bob are administrators: the administrators' file is reported with each, and copied,
// cleaned and restored once.
TEST(CliPolicyGroups, AGroupsFileIsChangedOnceForEveryUserItAppliesTo) {
  ThreeUsers tool;
  const GroupFiles groups;
  groups.PutIn(tool);
  tool.administrators = {{kAna, true}, {kBob, true}};
  const Json status = Json::parse(tool.Run({"status", "--user", "all", "--json"}).out);
  using Entry = std::tuple<std::string, std::string, std::string>;
  EXPECT_EQ(Entries(status), (std::vector<Entry>{{"DisableTaskMgr", kAdminsPol, kAna},
                                                 {"DisableTaskMgr", kAdminsPol, kBob},
                                                 {"DisableRegistryTools", kAdminsPol, kAna},
                                                 {"DisableRegistryTools", kAdminsPol, kBob}}));
  EXPECT_EQ(FilesLookedAt(status),
            (std::vector<std::string>{"Machine", "User", kAna, "S-1-5-32-544", kBob}));

  // Bob's Registry Editor value is written back while fix waits: the file that set it is named,
  // though it was read for Ana first.
  tool.while_asleep = [&tool] {
    for (const auto& [name, file] : tool.registry.hives)
      if (file == "C:\\Users\\bob\\NTUSER.DAT")
        tool.registry
            .typed["HKEY_USERS\\" + name + "\\" CV "Policies\\System\\DisableRegistryTools"] =
            Dword(1);
  };
  const CliResult fix = tool.Run({"fix", "--deep", "--user", "all", "--backup", "b.reg", "--json"});
  EXPECT_EQ(fix.exit_code, 3) << fix.out << fix.err;
  const std::string copy = "C:\\Windows\\System32\\b.S-1-5-32-544.Registry.pol";
  EXPECT_EQ(tool.files[copy], groups.admins);
  EXPECT_EQ(tool.files[kAdminsPol], PolicyFiles::File({groups.other}));
  EXPECT_EQ(tool.files[kOthersPol], groups.others);
  EXPECT_EQ(tool.replaced, std::vector<std::string>{kAdminsPol});
  std::vector<std::string> comments;
  ASSERT_TRUE(ReadRegFile(tool.files[kBackup], nullptr, &comments));
  EXPECT_EQ(std::vector<std::string>(comments.begin() + 1, comments.end()),
            std::vector<std::string>{"Group Policy file | S-1-5-32-544 | "
                                     "b.S-1-5-32-544.Registry.pol | " +
                                     std::string(kAdminsPol)});
  const Json report = Json::parse(fix.out);
  ASSERT_EQ(report["group_policy_files"].size(), 1u) << fix.out;
  EXPECT_EQ(report["group_policy_files"][0]["outcome"], "cleared");
  EXPECT_EQ(report["group_policy_files"][0]["removed"].size(), 2u);
  std::vector<std::string> writers;
  for (const Json& v : report["values"])
    if (v["came_back"] == true) writers.push_back(v["likely_writers"]);
  EXPECT_EQ(writers,
            std::vector<std::string>{"the local Group Policy file " + std::string(kAdminsPol) +
                                     " (for every administrator), a program still "
                                     "running"});

  // It goes back as the machine's files do, whichever user is chosen.
  const CliResult undo = tool.Run({"undo", "b.reg", "--user", "bob", "--json"});
  EXPECT_EQ(Json::parse(undo.out)["group_policy_files"][0]["outcome"], "restored") << undo.out;
  EXPECT_EQ(tool.files[kAdminsPol], groups.admins);
}

// Offline nobody's groups can be read: both files go with the machine's values, once, for
// nobody in particular.
TEST(CliPolicyGroups, WhereNobodysGroupsCanBeToldBothGoWithTheMachine) {
  ThreeUsers tool;
  const GroupFiles groups;
  groups.PutIn(tool);
  tool.env.is_administrator = nullptr;
  const Json status = Json::parse(tool.Run({"status", "--user", "all", "--json"}).out);
  using Entry = std::tuple<std::string, std::string, std::string>;
  EXPECT_EQ(Entries(status), (std::vector<Entry>{{"DisableTaskMgr", kAdminsPol, ""},
                                                 {"DisableRegistryTools", kAdminsPol, ""},
                                                 {"NoRun", kOthersPol, ""}}));
  EXPECT_EQ(FilesLookedAt(status), (std::vector<std::string>{"Machine", "User", "S-1-5-32-544",
                                                             "S-1-5-32-545", kAna, kBob}));
  std::vector<std::string> applies_to;
  for (const Json& f : status["group_policy_files"]) applies_to.push_back(f["applies_to"]);
  EXPECT_EQ(applies_to, (std::vector<std::string>{"machine", "every_user", "administrators",
                                                  "non_administrators", "user", "user"}));

  const CliResult fix =
      tool.Run({"fix", "--deep", "--user", "all", "--backup", "b.reg", "--settle", "0"});
  EXPECT_EQ(fix.exit_code, 0) << fix.out << fix.err;
  EXPECT_EQ(tool.replaced, (std::vector<std::string>{kAdminsPol, kOthersPol}));
  EXPECT_EQ(tool.files[kAdminsPol], PolicyFiles::File({groups.other}));
  EXPECT_EQ(tool.files[kOthersPol], pol::Header());
  EXPECT_EQ(tool.Run({"undo", "b.reg"}).exit_code, 0);
  EXPECT_EQ(tool.files[kAdminsPol], groups.admins);
  EXPECT_EQ(tool.files[kOthersPol], groups.others);
}

// A file that cannot be replaced stays as it was, and the fix says so: exit 2.
TEST(CliPolicyGroups, AFileThatCannotBeReplacedIsAFailure) {
  Tool tool;
  const GroupFiles groups;
  groups.PutIn(tool);
  tool.env.replace_file = [](const std::string&, const std::vector<uint8_t>&, std::string* error) {
    *error = "Cannot replace it: Access is denied";
    return false;
  };
  const CliResult fix = tool.Run({"fix", "--deep", "--backup", "b.reg", "--json"});
  EXPECT_EQ(fix.exit_code, 2) << fix.out;
  EXPECT_EQ(tool.files[kAdminsPol], groups.admins);
  const Json report = Json::parse(fix.out);
  ASSERT_EQ(report["group_policy_files"].size(), 1u);
  EXPECT_EQ(report["group_policy_files"][0]["outcome"], "failed");
  EXPECT_EQ(report["group_policy_files"][0]["reason"],
            "failed: Cannot replace it: Access is denied; left as it is");
}

}  // namespace
}  // namespace qm
