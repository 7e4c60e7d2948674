// What every test of quillmar-cli's commands runs against: the tool with a recording registry
// and files in memory, the values it knows by their full names, and the PCs the tests plant
// (three users; the local Group Policy files).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "cli/cli.h"
#include "cli/output.h"
#include "platform/memory/recording_registry.h"
#include "policy/reg_file.h"
#include "policy/undo.h"
#include "tests/policy/pol_for_tests.h"
#include "tests/policy/values_for_tests.h"

namespace qm {
namespace cli_fixture {

#define CU "HKEY_CURRENT_USER\\"
#define LM "HKEY_LOCAL_MACHINE\\"
#define CV "Software\\Microsoft\\Windows\\CurrentVersion\\"

// The window's nineteen values, in its order.
inline const char* const kWindowValues[] = {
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

// The current folder of the tool's runs: relative paths are named from here.
constexpr char kCurrentFolder[] = "C:\\Windows\\System32\\";

struct Tool {
  mem::RegistryLog registry;
  std::map<std::string, std::vector<uint8_t>> files;
  std::vector<std::string> folders_made;
  bool refuse_files = false;
  // Reads of larger files fail, as the front ends' do (they read backups up to a limit).
  size_t read_limit = SIZE_MAX;
  std::vector<int> sleeps;
  std::function<void()> while_asleep;  // what happens in the registry while fix waits
  int backups_written = 0;
  bool registry_changed_at_backup = false;
  std::vector<std::string> replaced;  // files replaced as the Group Policy files are, in order
  // Who is an administrator, as Windows tells it; an account not here cannot be told.
  std::map<std::string, bool> administrators = {{"S-1-5-21-10-20-30-500", true}};
  CliEnvironment env;

  Tool() {
    env.open_registry = [this] { return std::make_unique<mem::RecordingRegistry>(registry); };
    env.documents = "C:\\Users\\tech\\Documents";
    env.windows_folder = "C:\\Windows";
    env.program_data = "C:\\ProgramData";
    env.timestamp = "20260102-030405";
    env.language = CliLanguage::kEnglish;
    env.absolute_path = [](const std::string& p) {
      return p.size() > 1 && p[1] == ':' ? p : kCurrentFolder + p;
    };
    env.make_folders = [this](const std::string& folder, std::string*) {
      folders_made.push_back(folder);
      return true;
    };
    env.file_exists = [this](const std::string& p) { return files.count(p) > 0; };
    env.write_file = [this](const std::string& p, const std::vector<uint8_t>& bytes,
                            std::string* error) {
      if (refuse_files) {
        *error = "disk full";
        return false;
      }
      files[p] = bytes;
      return true;
    };
    env.replace_file = [this](const std::string& p, const std::vector<uint8_t>& bytes,
                              std::string* error) {
      if (refuse_files) {
        *error = "disk full";
        return false;
      }
      replaced.push_back(p);
      files[p] = bytes;
      return true;
    };
    env.is_administrator = [this](const std::string& sid) -> std::optional<bool> {
      const auto found = administrators.find(sid);
      if (found == administrators.end()) return std::nullopt;
      return found->second;
    };
    env.append_file = [this](const std::string& p, const std::string& bytes, std::string* error) {
      if (refuse_files) {
        *error = "disk full";
        return false;
      }
      files[p].insert(files[p].end(), bytes.begin(), bytes.end());
      return true;
    };
    env.system_file = [](const std::string& below) {
      return std::string(kCurrentFolder) + below;  // the tool runs from System32
    };
    env.sleep = [this](int seconds) {
      sleeps.push_back(seconds);
      if (while_asleep) while_asleep();
    };
    env.computer = "PC17";
    env.current_sid = "S-1-5-21-10-20-30-500";
    env.user = "CORP\\tech";
    env.local_time = [] { return std::string("2026-01-02 03:04:05"); };
    env.read_file = [this](const std::string& p,
                           std::string* error) -> std::optional<std::vector<uint8_t>> {
      if (!files.count(p)) {
        *error = "File not found: " + p;
        return std::nullopt;
      }
      if (files[p].size() > read_limit) {
        *error = "Cannot read " + p + ": larger than " + std::to_string(read_limit) + " bytes";
        return std::nullopt;
      }
      return files[p];
    };
    env.write_new_file = [this](const std::string& p, const std::vector<uint8_t>& bytes,
                                std::string* error) {
      if (refuse_files) {
        *error = "disk full";
        return NewFileResult::kFailed;
      }
      if (files.count(p)) return NewFileResult::kExists;
      ++backups_written;
      registry_changed_at_backup = !Changes().empty();
      files[p] = bytes;
      return NewFileResult::kWritten;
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

// The location record of `value` in feature `feature` of a status report.
inline Json Record(const Json& report, int feature, const std::string& root,
                   const std::string& value) {
  for (const Json& loc : report["features"][feature - 1]["locations"])
    if (loc["root"] == root && loc["value"] == value) return loc;
  return nullptr;
}

// A .reg file as UTF-16LE with its byte-order mark.
inline std::vector<uint8_t> Utf16File(const std::u16string& text) {
  std::vector<uint8_t> bytes = {0xFF, 0xFE};
  for (char16_t c : text) bytes.insert(bytes.end(), {uint8_t(c & 0xFF), uint8_t(c >> 8)});
  return bytes;
}

// A .reg file of ASCII lines, as UTF-16LE with its byte-order mark.
inline std::vector<uint8_t> RegText(const std::string& ascii) {
  std::vector<uint8_t> bytes = {0xFF, 0xFE};
  for (char c : ascii) bytes.insert(bytes.end(), {static_cast<uint8_t>(c), 0});
  return bytes;
}

// A PC with three profiles: Ana signed in (her hive at HKEY_USERS\<SID>), Bob not (his
// NTUSER.DAT a file), and the SYSTEM account's.
constexpr char kAna[] = "S-1-5-21-10-20-30-1001";
constexpr char kBob[] = "S-1-5-21-10-20-30-1002";
constexpr char kProfiles[] = LM "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\";

struct ThreeUsers : Tool {
  ThreeUsers() {
    registry.typed[std::string(kProfiles) + kAna + "\\ProfileImagePath"] =
        Text("C:\\Users\\ana", kRegExpandSz);
    registry.typed[std::string(kProfiles) + kBob + "\\ProfileImagePath"] = Text("C:\\Users\\bob");
    registry.typed[std::string(kProfiles) + "S-1-5-18\\ProfileImagePath"] =
        Text("%systemroot%\\system32\\config\\systemprofile", kRegExpandSz);
    registry
        .typed[std::string("HKEY_USERS\\") + kAna + "\\" CV "Policies\\System\\DisableTaskmgr"] =
        Dword(1);
    // Her hive holds more than that: it stays loaded when that value is gone.
    registry.typed[std::string("HKEY_USERS\\") + kAna + "\\Control Panel\\Desktop\\Wallpaper"] =
        Text("");
    registry.hive_files["C:\\Users\\bob\\NTUSER.DAT"] = {
        {CV "Policies\\System\\DisableRegistryTools", Dword(1)},
        {CV "Policies\\System\\Unrelated", Dword(7)}};
    registry.typed[kMachineNoClose] = Dword(1);
  }
};

// The Linux build's run on an offline Windows mounted at /mnt/win, given as "win" from /home/tech:
// nobody signed in, no Documents folder, paths with "/".
inline void MakeOffline(Tool& tool) {
  tool.env.offline = true;
  tool.env.mount = "/mnt/win";
  tool.env.front_end_options = "--offline win";
  tool.env.default_user = "all";
  tool.env.documents.clear();
  tool.env.separator = "/";
  tool.env.absolute_path = [](const std::string& p) {
    return !p.empty() && p[0] == '/' ? p : "/home/tech/" + p;
  };
}

// The local Group Policy files, put together byte by byte from the format's description: the
// machine's, the one every user gets, and the current user's own.
namespace pol = pol_fixtures;
const char kMachinePol[] = "C:\\Windows\\System32\\GroupPolicy\\Machine\\Registry.pol";
const char kUserPol[] = "C:\\Windows\\System32\\GroupPolicy\\User\\Registry.pol";
const char kOwnPol[] =
    "C:\\Windows\\System32\\GroupPolicyUsers\\S-1-5-21-10-20-30-500\\User\\Registry.pol";
const char kBackup[] = "C:\\Windows\\System32\\b.reg";
#define POL_SYS u"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System"
#define POL_EXP u"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer"
#define POL_IFEO \
  u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\taskmgr.exe"

struct PolicyFiles : Tool {
  // Machine: another's policy, Task Manager's, a debugger of taskmgr.exe, the Registry Editor's
  // set to 0 (not disabling, but ours) and a deletion marker.
  const pol::Bytes lua = pol::Entry(POL_SYS, u"EnableLUA", 4, pol::Dword(0));
  const pol::Bytes taskmgr = pol::Entry(POL_SYS, u"DisableTaskMgr", 4, pol::Dword(1));
  const pol::Bytes debugger = pol::Entry(POL_IFEO, u"Debugger", 1, pol::Sz("ntsd -d"));
  const pol::Bytes regedit_off = pol::Entry(POL_SYS, u"DisableRegistryTools", 4, pol::Dword(0));
  const pol::Bytes marker = pol::Entry(POL_SYS, u"**del.DisableTaskMgr", 1, pol::Sz(" "));
  // Every user's: Run off, and another's policy.
  const pol::Bytes no_run = pol::Entry(POL_EXP, u"NoRun", 4, pol::Dword(1));
  const pol::Bytes no_desktop = pol::Entry(POL_EXP, u"NoDesktop", 4, pol::Dword(1));
  // The current user's own: the command prompt off.
  const pol::Bytes no_cmd = pol::Entry(u"Software\\Policies\\Microsoft\\Windows\\System",
                                       u"DisableCMD", 4, pol::Dword(2));
  pol::Bytes machine, user, own;

  static pol::Bytes File(std::initializer_list<pol::Bytes> entries) {
    pol::Bytes file = pol::Header();
    for (const pol::Bytes& e : entries) pol::Append(file, e);
    return file;
  }
  PolicyFiles() {
    machine = File({lua, taskmgr, debugger, regedit_off, marker});
    user = File({no_run, no_desktop});
    own = File({no_cmd});
    files[kMachinePol] = machine;
    files[kUserPol] = user;
    files[kOwnPol] = own;
  }
};

// The entries of a status report's feature set by the local files, as (file, value, disables).
inline std::vector<std::tuple<std::string, std::string, bool>> SetByFiles(const Json& report,
                                                                          int feature) {
  std::vector<std::tuple<std::string, std::string, bool>> out;
  for (const Json& e : report["features"][feature - 1]["group_policy_entries"])
    out.emplace_back(e["file"], e["value"], e["disables"]);
  return out;
}

}  // namespace cli_fixture
}  // namespace qm
