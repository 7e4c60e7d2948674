// quillmar-cli for Linux: repairs an offline Windows from a rescue disk. The partition is mounted
// (--offline MOUNT), its SOFTWARE hive and its users' NTUSER.DAT files are read and changed
// through hivex, and every change is written when the command is done, hive by hive, safely.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/cli.h"
#include "cli/linux/offline_registry.h"
#include "platform/hive/hive_registry.h"
#include "platform/hive/offline_windows.h"
#include "platform/std_files.h"
#include "platform/text_util.h"
#include "policy/reg_file.h"

namespace {

constexpr char kUsageExtra[] =
    "\nOffline Windows (this Linux build works only on one):\n"
    "  --offline MOUNT  the Windows partition mounted read-write at MOUNT (e.g. with ntfs-3g);\n"
    "                   its SOFTWARE hive and its users' NTUSER.DAT files are read and changed.\n"
    "  --force          RISKY: also opens hives that Windows did not close cleanly (a crash, a\n"
    "                   hibernated or Fast Startup shutdown); changes Windows had not yet put in\n"
    "                   them are lost. Better: start that Windows once and shut it down fully.\n";

std::string Format(const char* pattern, const std::tm& t) {
  char text[32];
  std::strftime(text, sizeof text, pattern, &t);
  return text;
}

std::tm Now() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return t;
}

std::string AbsolutePath(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  char real[PATH_MAX];
  if (name.empty() || !realpath(folder.c_str(), real)) return path;
  std::string full = real;
  if (full.back() != '/') full += '/';
  return full + name;
}

// Replaces every case-insensitive occurrence of `from` in `text` with `to`.
std::string ReplaceNoCase(std::string text, const std::string& from, const std::string& to) {
  const std::string lower_from = qm::AsciiLower(from);
  for (size_t at = 0; (at = qm::AsciiLower(text).find(lower_from, at)) != std::string::npos;
       at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

qm::CliResult Fail(std::string message) { return {qm::kExitError, {}, message + "\n"}; }

qm::CliResult Run(std::vector<std::string> args, qm::CliLanguage language) {
  // Our own options, taken out of the line: the engine does not know them.
  std::optional<std::string> mount;
  bool force = false;
  for (size_t i = 0; i < args.size();) {
    if (args[i] == "--force") {
      force = true;
      args.erase(args.begin() + i);
    } else if (args[i] == "--offline") {
      if (i + 1 >= args.size())
        return Fail("--offline needs the folder the Windows partition is mounted at");
      mount = args[i + 1];
      args.erase(args.begin() + i, args.begin() + i + 2);
    } else {
      ++i;
    }
  }

  qm::CliEnvironment env;
  env.language = language;
  env.usage_extra = kUsageExtra;
  env.default_user = "all";  // offline, nobody is signed in
  env.separator = "/";
  env.timestamp = Format("%Y%m%d-%H%M%S", Now());
  env.local_time = [] { return Format("%Y-%m-%d %H:%M:%S", Now()); };
  env.absolute_path = AbsolutePath;
  env.make_folders = [](const std::string& folder, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(qm::PathFromUtf8(folder), ec);
    if (ec && !std::filesystem::is_directory(qm::PathFromUtf8(folder))) {
      *error = "Cannot create " + folder + ": " + ec.message();
      return false;
    }
    return true;
  };
  env.file_exists = [](const std::string& path) { return access(path.c_str(), F_OK) == 0; };
  env.read_file = [](const std::string& path, std::string* error) {
    return qm::StdFileSystem(qm::kMaxRegFileBytes).ReadAll(path, error);
  };
  env.write_file = [](const std::string& path, const std::vector<uint8_t>& bytes,
                      std::string* error) { return qm::WriteAll(path, bytes, error); };
  env.write_new_file = qm::WriteNewFile;
  env.append_file = qm::AppendToFile;
  env.sleep = [](int seconds) { ::sleep(static_cast<unsigned>(seconds)); };
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) env.computer = host;
  if (const char* login = getlogin())
    env.user = login;
  else if (const char* user = getenv("USER"))
    env.user = user;
  env.profile_lookups.expand = [](const std::string& text) {
    return ReplaceNoCase(ReplaceNoCase(text, "%SystemRoot%", "C:\\Windows"), "%SystemDrive%", "C:");
  };

  const qm::ParsedArguments parsed = qm::ParseArguments(args, language);
  if (parsed.action != qm::ParsedArguments::Action::kRun) return qm::RunCli(args, env);
  const qm::CliOptions& o = parsed.options;
  if (!mount)
    return Fail(
        "This build of quillmar-cli works only on an offline Windows: add --offline MOUNT, "
        "the folder its partition is mounted at.");

  std::string error;
  const auto windows = qm::hive::FindWindows(*mount, &error);
  if (!windows) return Fail(error);
  const bool changes = o.command == "undo" || (o.command == "fix" && !o.dry_run);
  if (changes)
    if (const auto why = qm::hive::WhyNotWritable(windows->config_folder)) return Fail(*why);
  // Offline nothing writes a value back, so fix need not wait to look again.
  if (o.command == "fix" && !o.dry_run) {
    bool settle_given = false;
    for (const std::string& a : args) settle_given |= a == "--settle";
    if (!settle_given) args.insert(args.end(), {"--settle", "0"});
  }

  qm::hive::HiveOptions options;
  options.force = force;
  qm::hive::HiveRegistry hives(options);
  hives.SetSoftwareHive(windows->software_hive);
  for (const qm::RegistryError& e : hives.OpenAll()) return Fail(qm::RefusalText(e));
  const std::string mount_folder = *mount;
  env.open_registry = [&hives, mount_folder]() -> std::unique_ptr<qm::RegistryAccess> {
    return std::make_unique<qm::OfflineRegistry>(hives, mount_folder);
  };
  env.commit = [&hives](qm::RegistryAccess&) { return hives.CommitEach(); };
  // The local Group Policy files on the mount, each part of the path found without regard to
  // case as Windows would; the parts that are not there (yet) follow the deepest folder that is,
  // so that a missing file is found missing and a folder undo makes lands beside its siblings.
  env.system_file = [mount_folder](const std::string& below) {
    std::vector<std::string> parts;
    for (size_t start = 0; start <= below.size();) {
      const size_t end = std::min(below.find('\\', start), below.size());
      parts.push_back(below.substr(start, end - start));
      start = end + 1;
    }
    for (size_t found = parts.size() + 1; found-- > 0;) {
      std::string windows_path = "\\Windows\\System32", rest;
      for (size_t i = 0; i < parts.size(); ++i)
        (i < found ? windows_path += "\\" : rest += "/") += parts[i];
      std::string error;
      if (const auto mapped = qm::hive::MapWindowsPath(mount_folder, windows_path, &error))
        return *mapped + rest;
    }
    std::string path = mount_folder + "/Windows/System32";
    for (const std::string& part : parts) path += "/" + part;
    return path;
  };
  return qm::RunCli(args, env);
}

}  // namespace

int main(int argc, char** argv) {
  const char* lang = getenv("LANG");
  const qm::CliLanguage language = lang && std::string(lang).rfind("es", 0) == 0
                                       ? qm::CliLanguage::kSpanish
                                       : qm::CliLanguage::kEnglish;
  std::vector<std::string> args(argv + 1, argv + argc);
  qm::CliResult result;
  try {
    result = Run(args, language);
  } catch (const std::bad_alloc&) {
    result = qm::OutOfMemory(args, language);
  } catch (const qm::RegistryError& e) {
    result = Fail(e.what());
  }
  std::fwrite(result.out.data(), 1, result.out.size(), stdout);
  std::fwrite(result.err.data(), 1, result.err.size(), stderr);
  return result.exit_code;
}
