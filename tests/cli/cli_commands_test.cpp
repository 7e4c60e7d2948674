// quillmar-cli's commands against the recording registry: the fix's order and
// per-value outcomes, the backup and its undo, refusals, exit codes and the Group Policy warning.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/output.h"
#include "platform/memory/recording_registry.h"
#include "policy/reg_file.h"
#include "policy/undo.h"
#include "tests/policy/values_for_tests.h"

namespace qm {
namespace {

#define CU "HKEY_CURRENT_USER\\"
#define LM "HKEY_LOCAL_MACHINE\\"
#define CV "Software\\Microsoft\\Windows\\CurrentVersion\\"

// The window's nineteen values, in its order.
const char* const kWindowValues[] = {
    CU CV "Policies\\System\\DisableTaskmgr",
    CU CV "Policies\\System\\DisableRegistryTools",
    CU CV "Policies\\Explorer\\NoRun",
    CU CV "Policies\\Explorer\\NoFolderOptions",
    CU CV "Policies\\Explorer\\NoToolbarsOnTaskbar",
    CU CV "Policies\\Explorer\\NoSetTaskbar",
    CU CV "Policies\\Explorer\\NoTrayContextMenu",
    CU CV "Policies\\Explorer\\NoActiveDesktop",
    CU CV "Policies\\Explorer\\NoSaveSettings",
    CU CV "Policies\\Explorer\\NoStartMenuMorePrograms",
    CU CV "Policies\\Explorer\\NoTrayItemsDisplay",
    CU CV "Explorer\\TaskbarSizeMove",
    CU CV "Policies\\Explorer\\NoClose",
    CU CV "Policies\\Explorer\\NoControlPanel",
    CU CV "Policies\\System\\DisableCMD",
    LM "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore\\DisableSR",
    CU CV "Policies\\Uninstall\\NoAddRemovePrograms",
    LM "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore\\NoWindowsUpdate",
    CU CV "Policies\\Explorer\\NoFileMenu",
};

const char kMachineTaskMgr[] = LM CV "Policies\\System\\DisableTaskMgr";
const char kUserCmdPolicy[] = CU "Software\\Policies\\Microsoft\\Windows\\System\\DisableCMD";
const char kMachineNoClose[] = LM CV "Policies\\Explorer\\NoClose";
const char kMachineWuAccess[] =
    LM "Software\\Policies\\Microsoft\\Windows\\WindowsUpdate\\DisableWindowsUpdateAccess";

using fixtures::Binary;
using fixtures::Dword;
using fixtures::Text;

struct Tool {
  mem::RegistryLog registry;
  std::map<std::string, std::vector<uint8_t>> files;
  bool refuse_files = false;
  size_t calls_when_backup_written = 0;
  CliEnvironment env;

  Tool() {
    env.open_registry = [this] { return std::make_unique<mem::RecordingRegistry>(registry); };
    env.documents = "C:\\Users\\tech\\Documents";
    env.timestamp = "20260102-030405";
    env.language = CliLanguage::kEnglish;
    env.file_exists = [this](const std::string& p) { return files.count(p) > 0; };
    env.read_file = [this](const std::string& p,
                           std::string* error) -> std::optional<std::vector<uint8_t>> {
      if (!files.count(p)) {
        *error = "File not found: " + p;
        return std::nullopt;
      }
      return files[p];
    };
    env.write_file = [this](const std::string& p, const std::vector<uint8_t>& bytes,
                            std::string* error) {
      if (refuse_files) {
        *error = "disk full";
        return false;
      }
      calls_when_backup_written = registry.calls.size();
      files[p] = bytes;
      return true;
    };
  }
  CliResult Run(std::vector<std::string> args) { return RunCli(args, env); }
  // The registry calls that change something, in order.
  std::vector<std::string> Changes() const {
    std::vector<std::string> out;
    for (const std::string& c : registry.calls)
      if (c.rfind("write ", 0) == 0 || c.rfind("delete ", 0) == 0 || c.rfind("set ", 0) == 0)
        out.push_back(c);
    return out;
  }
};

TEST(CliStatus, ExitCodeTellsWhetherAnyFeatureIsDisabled) {
  const struct {
    const char* what;
    std::map<std::string, RegValue> planted;
    int exit_code;
  } cases[] = {
      {"nothing there", {}, 0},
      {"only values that do not disable",
       {{kWindowValues[0], Dword(0)}, {kMachineTaskMgr, Text("0")}, {kUserCmdPolicy, Text("")}},
       0},
      {"one machine-wide value", {{kMachineNoClose, Dword(1)}}, 1},
      {"a window value as a string", {{kWindowValues[18], Text("1")}}, 1},
  };
  for (const auto& c : cases) {
    Tool tool;
    tool.registry.typed = c.planted;
    const CliResult r = tool.Run({"status"});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what << "\n" << r.out;
    EXPECT_TRUE(tool.Changes().empty()) << c.what;
  }
  Tool failing;
  failing.registry.fail_reads[kMachineWuAccess] = 1234;
  const CliResult r = failing.Run({"status"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.out.find("could not be read: System error 1234."), std::string::npos) << r.out;
}

TEST(CliStatus, JsonReportsEachLocationExactly) {
  Tool tool;
  tool.registry.typed[kWindowValues[0]] = Dword(1);
  tool.registry.typed[kMachineTaskMgr] = Text("0");
  tool.registry.typed[kWindowValues[11]] = Binary({0, 1});
  tool.registry.values[kWindowValues[14]] = "1";  // written as a string by the window's way
  const CliResult r = tool.Run({"status", "--json"});
  EXPECT_EQ(r.exit_code, 1);
  const std::string expected[] = {
      "{\"feature\": 1, \"name\": \"taskmgr\", \"root\": \"HKEY_CURRENT_USER\", \"key\": "
      "\"Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Policies\\\\System\", \"value\": "
      "\"DisableTaskmgr\", \"window\": true, \"policy_tree\": true, \"exists\": true, \"type\": "
      "\"REG_DWORD\", \"data\": 1, \"hex\": \"01000000\", \"disables\": true, \"error\": null}",
      "\"value\": \"DisableTaskMgr\", \"window\": false, \"policy_tree\": true, \"exists\": true, "
      "\"type\": \"REG_SZ\", \"data\": \"0\", \"hex\": \"30000000\", \"disables\": false",
      "\"value\": \"TaskbarSizeMove\", \"window\": true, \"policy_tree\": false, \"exists\": true, "
      "\"type\": \"REG_BINARY\", \"data\": null, \"hex\": \"0001\", \"disables\": true",
      "\"value\": \"DisableCMD\", \"window\": true, \"policy_tree\": true, \"exists\": true, "
      "\"type\": \"REG_SZ\", \"data\": \"1\", \"hex\": \"31000000\", \"disables\": true",
      "\"value\": \"NoFileMenu\", \"window\": true, \"policy_tree\": true, \"exists\": false, "
      "\"type\": null, \"data\": null, \"hex\": null, \"disables\": false",
      "{\"number\": 1, \"name\": \"taskmgr\", \"title\": \"Task Manager\", \"disabled\": true",
      "{\"number\": 2, \"name\": \"regedit\", \"title\": \"Registry Editor\", \"disabled\": false",
      "\"disabled_features\": 3,",
      "\"exit_code\": 1\n}\n",
  };
  for (const std::string& e : expected) EXPECT_NE(r.out.find(e), std::string::npos) << e;
  EXPECT_EQ(r.out.rfind("{\n  \"tool\": \"quillmar-cli\",\n  \"version\": \"1.00\",\n", 0), 0u);
}

TEST(CliFix, WithoutDeepItMakesTheWindowsCallsInTheWindowsOrder) {
  Tool tool;
  tool.registry.typed[kMachineTaskMgr] = Dword(1);  // not the window's: stays
  const CliResult r = tool.Run({"fix", "--no-backup"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  std::vector<std::string> expected;
  for (const char* name : kWindowValues) {
    expected.push_back(std::string("write ") + name + "=0");
    expected.push_back(std::string("delete ") + name);
  }
  EXPECT_EQ(tool.Changes(), expected);
  EXPECT_EQ(tool.registry.typed.count(kMachineTaskMgr), 1u);
  EXPECT_TRUE(tool.files.empty());
}

TEST(CliFix, NamedFeaturesInTheWindowsOrderEachOnce) {
  Tool tool;
  const CliResult r = tool.Run({"fix", "cmd", "1", "TaskMgr", "--no-backup"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> expected = {
      std::string("write ") + kWindowValues[0] + "=0", std::string("delete ") + kWindowValues[0],
      std::string("write ") + kWindowValues[14] + "=0", std::string("delete ") + kWindowValues[14]};
  EXPECT_EQ(tool.Changes(), expected);
}

TEST(CliFix, DeepAlsoDeletesTheOtherLocationsThatAreThere) {
  Tool tool;
  tool.registry.typed[kMachineTaskMgr] = Dword(1);
  tool.registry.typed[kUserCmdPolicy] = Text("1");
  tool.registry.typed[LM "Software\\Policies\\Microsoft\\Windows\\System\\DisableCMD"] = Dword(0);
  const char unrelated[] = CU CV "Policies\\System\\DisableChangePassword";
  tool.registry.typed[unrelated] = Dword(1);
  const CliResult r = tool.Run({"fix", "taskmgr", "cmd", "--deep", "--no-backup"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  const std::vector<std::string> expected = {
      std::string("write ") + kWindowValues[0] + "=0",
      std::string("delete ") + kWindowValues[0],
      std::string("delete ") + kMachineTaskMgr,
      std::string("write ") + kWindowValues[14] + "=0",
      std::string("delete ") + kWindowValues[14],
      std::string("delete ") + kUserCmdPolicy,
      std::string("delete ") + LM "Software\\Policies\\Microsoft\\Windows\\System\\DisableCMD",
  };
  EXPECT_EQ(tool.Changes(), expected);
  EXPECT_EQ(tool.registry.typed.size(), 1u);
  EXPECT_EQ(tool.registry.typed.count(unrelated), 1u);
}

TEST(CliFix, AFailingValueInTheMiddleIsReportedAndTheRestAreDone) {
  Tool tool;
  for (const char* name : kWindowValues) tool.registry.typed[name] = Dword(1);
  tool.registry.typed[kMachineNoClose] = Dword(1);
  tool.registry.typed[kMachineWuAccess] = Dword(1);
  // Step 9 is refused as a user without rights is; a machine-wide value fails otherwise.
  tool.registry.fail_changes[kWindowValues[8]] = 5;
  tool.registry.fail_changes[kMachineNoClose] = 1018;
  // A value that is not there and may not be written is simply not there.
  tool.registry.typed.erase(kWindowValues[15]);
  tool.registry.fail_changes[kWindowValues[15]] = 5;
  const CliResult r = tool.Run({"fix", "--deep", "--no-backup", "--json"});
  EXPECT_EQ(r.exit_code, 2);
  const std::string expected[] = {
      "\"value\": \"NoSaveSettings\", \"window\": true, \"policy_tree\": true, \"exists\": true, "
      "\"type\": \"REG_DWORD\", \"data\": 1, \"hex\": \"01000000\", \"disabled\": true, "
      "\"outcome\": \"needs_admin\", \"reason\": \"Access is denied.\"}",
      "\"value\": \"NoClose\", \"window\": false, \"policy_tree\": true, \"exists\": true, "
      "\"type\": \"REG_DWORD\", \"data\": 1, \"hex\": \"01000000\", \"disabled\": true, "
      "\"outcome\": \"failed\", \"reason\": \"System error 1018.\"}",
      "\"value\": \"DisableSR\", \"window\": true, \"policy_tree\": false, \"exists\": false, "
      "\"type\": null, \"data\": null, \"hex\": null, \"disabled\": false, \"outcome\": "
      "\"not_there\", \"reason\": null}",
      "\"value\": \"NoFileMenu\", \"window\": true, \"policy_tree\": true, \"exists\": true, "
      "\"type\": \"REG_DWORD\", \"data\": 1, \"hex\": \"01000000\", \"disabled\": true, "
      "\"outcome\": \"cleared\", \"reason\": null}",
      "\"value\": \"DisableWindowsUpdateAccess\", \"window\": false, \"policy_tree\": true, "
      "\"exists\": true, \"type\": \"REG_DWORD\", \"data\": 1, \"hex\": \"01000000\", "
      "\"disabled\": true, \"outcome\": \"cleared\"",
  };
  for (const std::string& e : expected) EXPECT_NE(r.out.find(e), std::string::npos) << e;
  // Only the two refused values are left.
  std::vector<std::string> left;
  for (const auto& [name, value] : tool.registry.typed) left.push_back(name);
  EXPECT_EQ(left, (std::vector<std::string>{kWindowValues[8], kMachineNoClose}));
}

TEST(CliFix, TheBackupHoldsExactlyWhatChangesAndUndoPutsItBack) {
  Tool tool;
  const std::map<std::string, RegValue> planted = {
      {kWindowValues[0], Dword(1)},
      {kWindowValues[2], Dword(0)},
      {kWindowValues[3], Text("1")},
      {kWindowValues[11], Binary({1, 2, 3})},
      {kWindowValues[17], Text("0")},
      {kMachineTaskMgr, Text("1", kRegExpandSz)},
      {kUserCmdPolicy, RegValue{kRegMultiSz, {'1', 0, 0, 0, 0, 0}}},
      {kMachineWuAccess, RegValue{kRegQword, {1, 0, 0, 0, 0, 0, 0, 0}}},
  };
  const char unrelated[] = CU CV "Policies\\Explorer\\NoDesktop";
  tool.registry.typed = planted;
  tool.registry.typed[unrelated] = Dword(1);
  const CliResult fix = tool.Run({"fix", "--deep", "--backup", "b.reg"});
  ASSERT_EQ(fix.exit_code, 0) << fix.out << fix.err;
  EXPECT_NE(fix.out.find("Backup: b.reg\n"), std::string::npos) << fix.out;
  ASSERT_EQ(tool.files.count("b.reg"), 1u);
  // Written before the first change.
  EXPECT_GT(tool.calls_when_backup_written, 1u);
  for (size_t i = 0; i < tool.calls_when_backup_written; ++i)
    EXPECT_TRUE(tool.registry.calls[i].rfind("read ", 0) == 0 || tool.registry.calls[i] == "open")
        << tool.registry.calls[i];
  ASSERT_EQ(tool.registry.typed.size(), 1u);

  const auto backup = ReadRegFile(tool.files["b.reg"], nullptr);
  ASSERT_TRUE(backup);
  std::map<std::string, RegValue> in_backup;
  for (const RegFileEntry& e : *backup) in_backup[e.key + "\\" + e.value] = e.data;
  EXPECT_EQ(in_backup, planted);

  tool.registry.calls.clear();
  const CliResult undo = tool.Run({"undo", "b.reg"});
  EXPECT_EQ(undo.exit_code, 0) << undo.out << undo.err;
  std::map<std::string, RegValue> after = tool.registry.typed;
  after.erase(unrelated);
  EXPECT_EQ(after, planted);
  EXPECT_EQ(tool.Changes().size(), planted.size());
}

TEST(CliFix, NothingChangesWithoutABackup) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    bool refuse_files;
    bool existing_backup;
    std::string documents;
    const char* message;
  } cases[] = {
      {"the file cannot be written", {"fix"}, true, false, "C:\\Docs", "disk full"},
      {"the named backup exists",
       {"fix", "--backup", "old.reg"},
       false,
       true,
       "C:\\Docs",
       "old.reg already exists"},
      {"no Documents folder", {"fix", "--deep"}, false, false, "", "Documents folder"},
      {"a dry run", {"fix", "--deep", "--dry-run"}, false, false, "C:\\Docs", ""},
  };
  for (const auto& c : cases) {
    Tool tool;
    tool.env.documents = c.documents;
    tool.refuse_files = c.refuse_files;
    if (c.existing_backup) tool.files["old.reg"] = {1, 2};
    tool.registry.typed[kWindowValues[0]] = Dword(1);
    tool.registry.typed[kMachineTaskMgr] = Dword(1);
    const CliResult r = tool.Run(c.args);
    EXPECT_TRUE(tool.Changes().empty()) << c.what;
    EXPECT_EQ(tool.registry.typed.size(), 2u) << c.what;
    if (*c.message) {
      EXPECT_EQ(r.exit_code, 2) << c.what;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
      EXPECT_NE(r.err.find("Nothing was changed."), std::string::npos) << c.what;
    } else {
      EXPECT_EQ(r.exit_code, 0) << c.what;
      EXPECT_NE(r.out.find("would be cleared"), std::string::npos) << r.out;
    }
    EXPECT_EQ(tool.files.size(), c.existing_backup ? 1u : 0u) << c.what;
  }
}

TEST(CliFix, DefaultBackupIsANewDatedFileInDocuments) {
  Tool tool;
  tool.files["C:\\Users\\tech\\Documents\\quillmar-backup-20260102-030405.reg"] = {};
  const CliResult r = tool.Run({"fix", "regedit"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(tool.files.count("C:\\Users\\tech\\Documents\\quillmar-backup-20260102-030405-2.reg"),
            1u);
  EXPECT_NE(r.out.find("Backup: C:\\Users\\tech\\Documents\\quillmar-backup-20260102-030405-2.reg"),
            std::string::npos);
}

std::vector<uint8_t> Utf16File(const std::u16string& text) {
  std::vector<uint8_t> bytes = {0xFF, 0xFE};
  for (char16_t c : text) bytes.insert(bytes.end(), {uint8_t(c & 0xFF), uint8_t(c >> 8)});
  return bytes;
}

TEST(CliUndo, RefusesForeignFilesBeforeChangingAnything) {
  const std::u16string head = u"Windows Registry Editor Version 5.00\r\n\r\n";
  const std::u16string known =
      u"[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion"
      u"\\Policies\\System]\r\n\"DisableTaskmgr\"=dword:00000001\r\n";
  std::vector<uint8_t> ascii;
  for (char c : std::string("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n"))
    ascii.push_back(c);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"a known value, then a key of its own",
       Utf16File(head + known +
                 u"\r\n[HKEY_CURRENT_USER\\Software\\Run]\r\n\"x\"=\"evil.exe\"\r\n"),
       "names HKEY_CURRENT_USER\\Software\\Run\\x, which is not one of the known locations"},
      {"a known key with another value",
       Utf16File(head + known + u"\"DisableChangePassword\"=dword:00000001\r\n"),
       "DisableChangePassword, which is not one of the known locations"},
      {"an ANSI file", ascii, "is not a backup written by quillmar-cli (line 1: not UTF-16"},
      {"a deletion", Utf16File(head + known + u"\"NoRun\"=-\r\n"),
       "(line 5: it deletes registry data)"},
  };
  for (const auto& c : cases) {
    Tool tool;
    tool.files["f.reg"] = c.bytes;
    const CliResult r = tool.Run({"undo", "f.reg"});
    EXPECT_EQ(r.exit_code, 2) << c.what;
    EXPECT_TRUE(tool.registry.calls.empty()) << c.what;  // not even opened
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find("Nothing was changed."), std::string::npos) << c.what;
  }
  Tool missing;
  EXPECT_EQ(missing.Run({"undo", "nowhere.reg"}).exit_code, 2);
  EXPECT_EQ(missing.Run({"undo"}).exit_code, 2);
  EXPECT_TRUE(missing.registry.calls.empty());
}

TEST(CliUndo, AFailingValueDoesNotStopTheOthers) {
  Tool tool;
  tool.files["b.reg"] = WriteRegFile({
      {CU CV "Policies\\System", "DisableTaskmgr", Dword(1)},
      {LM CV "Policies\\System", "DisableTaskMgr", Dword(1)},
      {CU CV "Policies\\Explorer", "NoRun", Text("1")},
  });
  tool.registry.fail_changes[kMachineTaskMgr] = 5;
  const CliResult r = tool.Run({"undo", "b.reg", "--json"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.out.find("\"value\": \"DisableTaskMgr\", \"window\": false, \"policy_tree\": true, "
                       "\"exists\": true, \"type\": \"REG_DWORD\", \"data\": 1, \"hex\": "
                       "\"01000000\", \"outcome\": \"needs_admin\""),
            std::string::npos)
      << r.out;
  EXPECT_EQ(tool.registry.typed.size(), 2u);
  EXPECT_EQ(tool.registry.typed[CU CV "Policies\\Explorer\\NoRun"], Text("1"));
}

TEST(CliGroupPolicy, WarnsOnlyInADomainAndOnlyForPolicyTrees) {
  const struct {
    const char* what;
    std::string domain;
    const char* name;
    RegValue value;
    bool warns;
  } cases[] = {
      {"domain, policy tree", "corp.example", kMachineTaskMgr, Dword(1), true},
      {"no domain", "", kMachineTaskMgr, Dword(1), false},
      {"domain, value does not disable", "corp.example", kMachineTaskMgr, Dword(0), false},
      {"domain, the taskbar lock outside the trees", "corp.example", kWindowValues[11], Dword(1),
       false},
      {"domain, the window's System Restore key", "corp.example", kWindowValues[15], Dword(1),
       false},
  };
  for (const auto& c : cases) {
    const std::vector<std::vector<std::string>> runs = {{"status"},
                                                        {"status", "--json"},
                                                        {"fix", "--deep", "--dry-run"},
                                                        {"fix", "--deep", "--dry-run", "--json"},
                                                        {"fix", "--deep", "--no-backup", "--json"}};
    for (const auto& args : runs) {
      Tool tool;
      tool.env.dns_domain = c.domain;
      tool.registry.typed[c.name] = c.value;
      const CliResult r = tool.Run(args);
      const bool json = args.back() == "--json";
      const std::string sign = json ? "\"group_policy_warning\": true"
                                    : "Warning: this computer belongs to the domain "
                                      "corp.example. Group Policy may write";
      EXPECT_EQ(r.out.find(sign) != std::string::npos, c.warns) << c.what << " " << args[0];
      if (json) {
        EXPECT_NE(r.out.find("\"domain\": \"" + c.domain + "\""), std::string::npos) << r.out;
      }
    }
  }
}

TEST(CliArguments, BadUsageIsExitTwoWithAMessage) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "quillmar-cli status"},
      {{"repair"}, "unknown command \"repair\""},
      {{"fix", "13"}, "unknown feature \"13\""},
      {{"fix", "taskmanager"}, "unknown feature \"taskmanager\""},
      {{"status", "--lang", "fr"}, "unknown language \"fr\""},
      {{"fix", "--backup"}, "--backup needs a value"},
      {{"fix", "--backup", "b.reg", "--no-backup"}, "exclude each other"},
      {{"status", "--deep"}, "unknown option \"--deep\""},
      {{"undo", "b.reg", "--no-backup"}, "unknown option \"--no-backup\""},
      {{"status", "--force"}, "unknown option \"--force\""},
      {{"status", "extra"}, "unknown command \"extra\""},
  };
  for (const auto& c : cases) {
    Tool tool;
    const CliResult r = tool.Run(c.args);
    EXPECT_EQ(r.exit_code, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.message << ": " << r.err;
    EXPECT_TRUE(tool.registry.calls.empty()) << c.message;
  }
}

TEST(CliArguments, HelpVersionAndLanguage) {
  Tool tool;
  EXPECT_EQ(tool.Run({"--version"}).out, "quillmar-cli 1.00\n");
  const CliResult help = tool.Run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("undo FILE"), std::string::npos);
  tool.env.language = CliLanguage::kSpanish;
  tool.registry.typed[kWindowValues[0]] = Dword(1);
  EXPECT_NE(tool.Run({"status"}).out.find(" 1 Administrador de tareas: DESHABILITADO\n"),
            std::string::npos);
  EXPECT_NE(tool.Run({"--help"}).out.find("undo ARCHIVO"), std::string::npos);
  EXPECT_NE(tool.Run({"status", "--lang", "en"}).out.find(" 1 Task Manager: DISABLED\n"),
            std::string::npos);
  EXPECT_NE(tool.Run({"status", "--json"}).out.find("\"title\": \"Administrador de tareas\""),
            std::string::npos);
  const CliResult es_error = tool.Run({"fix", "x"});
  EXPECT_NE(es_error.err.find("función desconocida \"x\""), std::string::npos) << es_error.err;
}

TEST(CliJson, QuotesEverythingAJsonReaderNeeds) {
  EXPECT_EQ(JsonQuote("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(JsonQuote(std::string("\x01\n\x1f", 3)), "\"\\u0001\\u000a\\u001f\"");
  EXPECT_EQ(JsonQuote("ñ"), "\"ñ\"");
}

#undef CU
#undef LM
#undef CV

}  // namespace
}  // namespace qm
