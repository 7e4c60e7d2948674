// quillmar-cli for Linux: repairs an offline Windows from a rescue disk. The partition is mounted
// (--offline MOUNT), its SOFTWARE hive and its users' NTUSER.DAT files are read and changed
// through hivex, and every change is written when the command is done, hive by hive, safely.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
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
#include "cli/output.h"
#include "cli/remaining.h"
#include "platform/hive/hive_registry.h"
#include "platform/hive/offline_windows.h"
#include "platform/std_files.h"
#include "platform/text_util.h"
#include "policy/reg_file.h"

namespace {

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

// Why no Windows could be worked on at the mount, in the run's language.
std::string NoWindowsText(const qm::CliTexts& t, const qm::hive::NoWindows& failure) {
  using Why = qm::hive::NoWindows::Why;
  const std::string path = qm::Printable(failure.path);
  switch (failure.why) {
    case Why::kNoFolder:
      return failure.detail.empty()
                 ? qm::FormatText(t.offline_not_a_folder, {path})
                 : qm::FormatText(t.offline_no_folder, {path, qm::Printable(failure.detail)});
    case Why::kWindowsFolderGiven: {
      std::string parent = std::filesystem::path(AbsolutePath(failure.path)).parent_path();
      return qm::FormatText(t.offline_windows_folder, {path, qm::Printable(parent)});
    }
    case Why::kNoWindowsFolder:
      return qm::FormatText(t.offline_no_windows, {path});
    case Why::kNoSoftwareHive:
      break;
  }
  return failure.detail.empty()
             ? qm::FormatText(t.offline_no_software, {path})
             : qm::FormatText(t.offline_software_unreadable, {path, qm::Printable(failure.detail)});
}

std::string NotWritableText(const qm::CliTexts& t, const qm::hive::NotWritable& refusal) {
  using Why = qm::hive::NotWritable::Why;
  const std::string folder = qm::Printable(refusal.folder);
  const std::string detail = qm::Printable(refusal.detail);
  switch (refusal.why) {
    case Why::kReadOnly:
      return qm::FormatText(t.offline_read_only, {folder});
    case Why::kCannotCheck:
      return qm::FormatText(t.offline_cannot_check, {folder, detail});
    case Why::kNotWritable:
      break;
  }
  return qm::FormatText(t.offline_cannot_write, {folder, detail});
}

qm::CliResult Run(std::vector<std::string> args, qm::CliLanguage language) {
  // Our own options, taken out of the line: the engine does not know them.
  std::optional<std::string> mount;
  bool force = false, mount_missing = false;
  for (size_t i = 0; i < args.size();) {
    if (args[i] == "--force") {
      force = true;
      args.erase(args.begin() + i);
    } else if (args[i] == "--offline" || args[i].rfind("--offline=", 0) == 0) {
      const bool joined = args[i] != "--offline";
      if (joined)
        mount = args[i].substr(10);
      else if (i + 1 < args.size())
        mount = args[i + 1];
      else
        mount_missing = true;
      args.erase(args.begin() + i, args.begin() + i + (joined || mount_missing ? 1 : 2));
    } else {
      ++i;
    }
  }
  const qm::ParsedArguments parsed = qm::ParseArguments(args, language);
  const qm::CliTexts& t = qm::TextsFor(parsed.language);
  auto fail = [&parsed](const std::string& message) { return qm::FailBeforeRun(parsed, message); };
  if (mount_missing || (mount && mount->empty())) return fail(t.offline_needs_mount);

  qm::CliEnvironment env;
  env.language = language;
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
  env.is_folder = [](const std::string& path) {
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  };
  env.offline = true;
  env.read_file = [](const std::string& path, std::string* error) {
    return qm::StdFileSystem(qm::kMaxRegFileBytes).ReadAll(path, error);
  };
  env.write_file = [](const std::string& path, const std::vector<uint8_t>& bytes,
                      std::string* error) { return qm::WriteAll(path, bytes, error); };
  env.write_new_file = qm::WriteNewFile;
  env.replace_file = [](const std::string& path, const std::vector<uint8_t>& bytes,
                        std::string* error) { return qm::WriteAll(path, bytes, error); };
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

  // report reads the files it is given and no Windows: it needs no mount.
  if (parsed.action != qm::ParsedArguments::Action::kRun || parsed.options.command == "report")
    return qm::RunCli(args, env);
  const qm::CliOptions& o = parsed.options;
  if (!mount) return fail(t.offline_only);

  qm::hive::NoWindows no_windows;
  const auto windows = qm::hive::FindWindows(*mount, &no_windows);
  if (!windows) return fail(NoWindowsText(t, no_windows));
  const bool changes = o.command == "undo" || (o.command == "fix" && !o.dry_run);
  const qm::hive::Hibernation hibernation = qm::hive::CheckHibernation(*mount);
  if (hibernation.hibernated) {
    env.hibernated =
        qm::HibernatedWindows{hibernation.file, hibernation.signature, hibernation.error};
    env.write_hibernated = force;
  }
  // A hibernated Windows is refused with its own reason (fix, undo), which says more than that
  // the mount is read-only, as the NTFS drivers leave it then.
  if (changes && !(hibernation.hibernated && !force))
    if (const auto refusal = qm::hive::CheckWritable(windows->config_folder))
      return fail(NotWritableText(t, *refusal));
  // Offline nothing writes a value back, so fix need not wait to look again.
  if (o.command == "fix" && !o.dry_run) {
    bool settle_given = false;
    for (const std::string& a : args)
      settle_given |= a == "--settle" || a.rfind("--settle=", 0) == 0;
    if (!settle_given) args.insert(args.end(), {"--settle", "0"});
  }

  qm::hive::HiveOptions options;
  options.force = force;
  qm::hive::HiveRegistry hives(options);
  hives.SetSoftwareHive(windows->software_hive);
  if (char* real = realpath(mount->c_str(), nullptr)) {
    env.mount = real;
    free(real);
  }
  env.forced_hives = [&hives] { return hives.ForcedOpen(); };
  env.front_end_options = "--offline " + qm::CommandWord(*mount) + (force ? " --force" : "");
  // That Windows's own ProgramData keeps the history of fixes, so that the Windows tool, run there
  // later, knows what was cleared from here.
  if (struct stat st; !env.mount.empty() && stat((env.mount + "/ProgramData").c_str(), &st) == 0 &&
                      S_ISDIR(st.st_mode))
    env.program_data = env.mount + "/ProgramData";

  // One run at a time on this Windows, from before its hives are read until they are written:
  // a run that read them while another wrote would write its stale copy over the other's work.
  const std::shared_ptr<void> lock =
      qm::hive::LockWindows(windows->config_folder, qm::kRunLockWaitSeconds * 1000u);
  if (!lock) return fail(qm::FormatText(t.another_run, {std::to_string(qm::kRunLockWaitSeconds)}));
  for (const qm::RegistryError& e : hives.OpenAll())
    return fail(qm::RefusalText(t, e, hives.RefusalOf(e.value_name())));
  const std::string mount_folder = *mount;
  env.open_registry = [&hives, mount_folder, &t]() -> std::unique_ptr<qm::RegistryAccess> {
    return std::make_unique<qm::OfflineRegistry>(hives, mount_folder, t);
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
  } catch (const qm::hive::HiveError& e) {
    qm::ParsedArguments parsed = qm::ParseArguments(args, language);
    result = qm::FailBeforeRun(parsed, qm::RefusalText(qm::TextsFor(parsed.language), e));
  } catch (const qm::RegistryError& e) {
    qm::ParsedArguments parsed = qm::ParseArguments(args, language);
    result = qm::FailBeforeRun(parsed, e.what());
  }
  std::fwrite(result.out.data(), 1, result.out.size(), stdout);
  std::fwrite(result.err.data(), 1, result.err.size(), stderr);
  return result.exit_code;
}
