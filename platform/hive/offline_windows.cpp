/*
 * Locates an offline Windows under a Linux mount point and checks the partition it sits on.
 * MapWindowsPath turns a Windows path into a real path under the mount, one component at a time:
 * each component is matched without regard to case through FindEntry, and the result must not
 * leave the partition. FindWindows uses it to find the Windows folder and the SOFTWARE hive.
 * CheckWritable and WhyNotWritable say why the partition cannot be written, LockWindows takes an
 * advisory flock on the config folder, and CheckHibernation looks for a saved session in
 * hiberfil.sys.
 */
#include "platform/hive/offline_windows.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/hive/hive_names.h"
#include "platform/posix_fd.h"
#include "platform/std_files.h"
#include "platform/text_util.h"

namespace qm::hive {
namespace {

namespace fs = std::filesystem;

bool StartsWithName(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameName(text.substr(0, prefix.size()), prefix);
}

std::optional<std::string> RealPath(const std::string& path, std::string* error) {
  // realpath allocates the result itself when given nullptr, so it is released with free. Symlinks
  // and dot parts are resolved, so the result can be compared with the mount's own real path.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) {
    *error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  return std::string(real.get());
}

// The entry of `folder` whose name is `name` to Windows: the exact name when there is one, else
// the only one that differs in case.
std::optional<std::string> FindEntry(const std::string& folder, const std::string& name,
                                     std::string* error, bool* absent) {
  struct stat info = {};
  // The name as given is tried first, so a folder is listed only when the exact name is absent.
  // lstat does not follow a symlink, so a link whose target is missing still counts as present.
  if (::lstat((folder + "/" + name).c_str(), &info) == 0) return name;
  std::vector<std::string> matches;
  std::error_code ec;
  for (fs::directory_iterator it(PathFromUtf8(folder), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string entry = Utf8FromPath(it->path().filename());
    if (SameName(entry, name)) matches.push_back(std::move(entry));
  }
  if (ec) {
    *error = "Cannot list " + folder + ": " + ec.message();
    return std::nullopt;
  }
  // Exactly one case variant is taken. Two, such as Users and users on a case-sensitive mount, are
  // refused as ambiguous. With none, *absent tells the caller that nothing was there, as opposed
  // to an unreadable folder.
  if (matches.size() == 1) return matches[0];
  *absent = matches.empty();
  *error = matches.empty() ? folder + " has no " + name
                           : folder + " has " + matches[0] + " and " + matches[1] +
                                 ", which Windows cannot tell apart";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> MapWindowsPath(const std::string& mount, std::string_view windows_path,
                                          std::string* error, char system_drive, bool* missing) {
  const std::string path(windows_path);
  if (missing) *missing = false;
  auto refuse = [&](const std::string& why) {
    *error = "Cannot find " + path + " on " + mount + ": " + why;
    return std::nullopt;
  };
  // Everything after the drive, starting at the separator after it.
  std::string rest;
  const bool separator_first = !path.empty() && (path[0] == '\\' || path[0] == '/');
  // "%SystemDrive%" is 13 characters and "%SystemRoot%" is 12, so the substrings keep what follows
  // them. For example, "%SystemRoot%\System32" becomes "\Windows\System32".
  if (StartsWithName(path, "%SystemDrive%")) {
    rest = path.substr(13);
  } else if (StartsWithName(path, "%SystemRoot%")) {
    rest = "\\Windows" + path.substr(12);
  } else if (path.size() >= 2 && path[1] == ':' &&
             std::isalpha(static_cast<unsigned char>(path[0]))) {
    // Only the system drive is on this mount. With system_drive 'C', "d:\Data" is refused, while
    // "c:\Users" is accepted.
    if (std::toupper(static_cast<unsigned char>(path[0])) !=
        std::toupper(static_cast<unsigned char>(system_drive)))
      return refuse(
          std::string("it is on drive ") + path[0] + ":, and the partition mounted there is " +
          static_cast<char>(std::toupper(static_cast<unsigned char>(system_drive))) + ":");
    rest = path.substr(2);
  } else if (path.size() >= 2 && separator_first && (path[1] == '\\' || path[1] == '/')) {
    return refuse("a network or device path is not on this partition");
  } else if (separator_first) {
    rest = path;
  } else {
    return refuse("it is not a full Windows path (such as C:\\Users\\Ana)");
  }
  // A drive-relative path such as "C:Users" has no separator after the drive and is refused. "C:"
  // alone leaves rest empty and maps to the mount's root.
  if (!rest.empty() && rest[0] != '\\' && rest[0] != '/')
    return refuse("it is not a full Windows path (such as C:\\Users\\Ana)");

  std::string why;
  const auto root = RealPath(mount, &why);
  if (!root) return refuse(why);
  std::string current = *root;
  size_t start = 0;
  // The condition uses <= so that the part after the last separator is handled. Doubled or
  // trailing separators give empty parts, which are skipped.
  while (start <= rest.size()) {
    size_t end = rest.find_first_of("\\/", start);
    if (end == std::string::npos) end = rest.size();
    const std::string part = rest.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    // ".." is refused rather than resolved, so no lookup can climb above the mount before the
    // final check.
    if (part == "..") return refuse("a path with \"..\" is refused");
    // A NUL would cut the C string handed to lstat short.
    if (part.find(':') != std::string::npos || part.find('\0') != std::string::npos)
      return refuse("\"" + part + "\" is not a plain name");
    bool absent = false;
    const auto found = FindEntry(current, part, &why, &absent);
    if (!found) {
      // *missing is set only when an entry is absent, not when it is ambiguous or its folder
      // cannot be listed.
      if (missing) *missing = absent;
      return refuse(why);
    }
    current += "/" + *found;
  }
  const auto real = RealPath(current, &why);
  if (!real) return refuse(why);
  // The comparison uses root plus "/", so "/mnt/win2/x" is not taken as lying under "/mnt/win". A
  // symlink whose target is outside the partition is refused here.
  if (*real != *root && real->compare(0, root->size() + 1, *root + "/") != 0)
    return refuse("it leads outside the partition, to " + *real);
  return real;
}

std::optional<OfflineWindows> FindWindows(const std::string& mount, NoWindows* failure) {
  using Why = NoWindows::Why;
  struct stat info = {};
  if (::stat(mount.c_str(), &info) != 0) {
    *failure = {Why::kNoFolder, mount, std::strerror(errno)};
    return std::nullopt;
  }
  if (!S_ISDIR(info.st_mode)) {
    *failure = {Why::kNoFolder, mount, {}};
    return std::nullopt;
  }
  std::string why;
  const auto windows = MapWindowsPath(mount, "\\Windows", &why);
  if (!windows || !StdFileSystem().IsDirectory(*windows)) {
    // A technician who names the Windows folder itself (/mnt/win/Windows) is told where to
    // point instead: that folder holds System32 directly.
    const auto system32 = MapWindowsPath(mount, "\\System32", &why);
    const bool is_windows = system32 && StdFileSystem().IsDirectory(*system32);
    *failure = {is_windows ? Why::kWindowsFolderGiven : Why::kNoWindowsFolder, mount, {}};
    return std::nullopt;
  }
  bool missing = false;
  const auto software =
      MapWindowsPath(mount, "\\Windows\\System32\\config\\SOFTWARE", &why, 'C', &missing);
  if (!software || !StdFileSystem().IsFile(*software)) {
    *failure = {Why::kNoSoftwareHive, *windows + "/System32/config/SOFTWARE",
                software  ? std::string()
                : missing ? std::string()
                          : why};
    return std::nullopt;
  }
  // The config folder is the hive's path cut at its last slash. For example,
  // ".../System32/config/SOFTWARE" gives ".../System32/config".
  return OfflineWindows{*windows, software->substr(0, software->rfind('/')), *software};
}

std::optional<NotWritable> CheckWritable(const std::string& folder) {
  using Why = NotWritable::Why;
  struct statvfs fs_info = {};
  if (::statvfs(folder.c_str(), &fs_info) != 0)
    return NotWritable{Why::kCannotCheck, folder, std::strerror(errno)};
  // A read-only mount is reported before access(), so it gets its own message.
  if (fs_info.f_flag & ST_RDONLY) return NotWritable{Why::kReadOnly, folder, {}};
  if (::access(folder.c_str(), W_OK) != 0)
    return NotWritable{Why::kNotWritable, folder, std::strerror(errno)};
  return std::nullopt;
}

std::optional<std::string> WhyNotWritable(const std::string& folder) {
  const auto refusal = CheckWritable(folder);
  if (!refusal) return std::nullopt;
  switch (refusal->why) {
    case NotWritable::Why::kCannotCheck:
      return "Cannot check whether " + folder + " can be written: " + refusal->detail + ".";
    case NotWritable::Why::kReadOnly:
      return "The Windows partition is mounted read-only (" + folder +
             "), so nothing can be changed. If Windows was hibernated or shut down with Fast "
             "Startup on, the NTFS driver mounts it read-only: start Windows, turn Fast Startup "
             "off and shut it down fully (shutdown /s /t 0), then mount the partition read-write. "
             "Otherwise mount it read-write (mount -o remount,rw).";
    case NotWritable::Why::kNotWritable:
      break;
  }
  return "Cannot write in " + folder + ": " + refusal->detail + ".";
}

// Returns a non-null handle whose deleter closes the descriptor and so releases the lock. A dummy
// handle is returned when the folder cannot be opened or the file system refuses flock, so the
// lock is skipped rather than refused. nullptr means another holder kept the lock past wait_ms.
// Retries come every 100 ms: with wait_ms 250, tries happen at 0, 100, 200 and 300 ms.
std::shared_ptr<void> LockWindows(const std::string& config_folder, unsigned wait_ms) {
  const int fd = ::open(config_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::make_shared<int>(0);
  for (unsigned waited = 0;; waited += 100) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
      return std::shared_ptr<void>(new int(fd), [](void* held) {
        ::close(*static_cast<int*>(held));  // closing lets go of the lock
        delete static_cast<int*>(held);
      });
    if (errno != EWOULDBLOCK && errno != EINTR) return std::make_shared<int>(0);  // no locks here
    if (waited >= wait_ms) break;
    ::usleep(100 * 1000);
  }
  ::close(fd);
  return nullptr;
}

Hibernation CheckHibernation(const std::string& mount) {
  std::error_code ec;
  std::vector<std::string> files;
  for (fs::directory_iterator it(PathFromUtf8(mount), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = Utf8FromPath(it->path().filename());
    if (SameName(name, "hiberfil.sys")) files.push_back(mount + "/" + name);
  }
  // Whether a session is saved cannot be told: treated as saved, so that nothing is written.
  if (ec) return {true, mount + "/hiberfil.sys", {}, "Cannot list " + mount + ": " + ec.message()};
  // Every case variant of hiberfil.sys in the root is examined. Only its first four bytes are
  // read, and "hibr" or "wake", in any case, counts as a saved session.
  for (const std::string& file : files) {
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    char head[4] = {};
    size_t got = 0;
    int failure = fd.get() < 0 ? errno : 0;
    while (fd.get() >= 0 && got < sizeof head) {
      const ssize_t n = ::read(fd.get(), head + got, sizeof head - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failure = errno;
      // End of file stops the loop early. A file shorter than four bytes then has a signature that
      // can match neither word, so it counts as no saved session.
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    // An unreadable file is reported as a saved session, as a failed listing is, so that nothing
    // is written.
    if (failure != 0)
      return {true, file, {}, "Cannot read " + file + ": " + std::strerror(failure)};
    const std::string signature(head, got);
    if (AsciiLower(signature) == "hibr" || AsciiLower(signature) == "wake")
      return {true, file, signature, {}};
  }
  return {};
}

}  // namespace qm::hive
