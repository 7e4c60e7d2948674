// A Windows installation on a partition mounted under Linux (a technician's rescue disk): where
// its folders and hives are, how its own paths map onto the mount, and whether the mount can be
// written. An NTFS mount shows names as they are stored ("Windows/System32/config/SOFTWARE" on
// one machine, "WINDOWS/system32/CONFIG/software" on another), so every name is looked up
// without regard to case, as Windows would.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qm::hive {

struct OfflineWindows {
  std::string windows_folder;  // e.g. "/mnt/win/Windows"
  std::string config_folder;   // e.g. "/mnt/win/Windows/System32/config"
  std::string software_hive;   // e.g. "/mnt/win/Windows/System32/config/SOFTWARE"
};

// Why no Windows was found at a mount, for the front end to say in its user's language.
struct NoWindows {
  enum class Why {
    kNoFolder,  // `path` (the mount) is not there (`detail` says why) or is no folder (no detail)
    kWindowsFolderGiven,  // `path` is a Windows folder itself, not the partition holding it
    kNoWindowsFolder,     // `path` (the mount) has no folder named Windows
    kNoSoftwareHive,      // `path` (where the SOFTWARE hive should be) is missing or no file
  };
  Why why = Why::kNoFolder;
  std::string path;
  std::string detail;
};

// Finds the Windows folder and its System32\config\SOFTWARE hive on the partition mounted at
// `mount`; on failure *failure says what is missing.
std::optional<OfflineWindows> FindWindows(const std::string& mount, NoWindows* failure);

// The file or folder on the mount that a Windows path names: "C:\Users\Ana",
// "%SystemDrive%\Users\Ana" (as a profile's ProfileImagePath is often written),
// "%SystemRoot%\System32" or "\Users\Ana"; '/' is a separator too. Each part is looked up
// without regard to case; the entry whose name matches exactly wins over one that differs only in
// case, and two entries that differ only in case, neither exact, are refused as ambiguous. The
// result is the entry's real path (links resolved). Refused, with *error saying why: a ".." part,
// a part with ':' (an NTFS stream), a path on another drive than `system_drive` (the letter the
// mounted partition has in Windows), a network path, a part not found, and anything that leads
// outside the mount (through a link). When `missing` is given it is set to whether the refusal
// is for a part that is not there (a file that does not exist, or a folder on its way).
std::optional<std::string> MapWindowsPath(const std::string& mount, std::string_view windows_path,
                                          std::string* error, char system_drive = 'C',
                                          bool* missing = nullptr);

// Why nothing can be written in `folder` (a hive's folder on the mount): the partition is
// mounted read-only (as ntfs-3g and ntfs3 do with a Windows that was hibernated or shut down
// with Fast Startup on), or the folder is not writable. nullopt when it can be written. The
// front end asks this before it plans a change, so that a technician learns it first; the
// message says what to do.
std::optional<std::string> WhyNotWritable(const std::string& folder);

// The same, for the front end to say in its user's language.
struct NotWritable {
  enum class Why { kReadOnly, kNotWritable, kCannotCheck } why = Why::kReadOnly;
  std::string folder;
  std::string detail;  // the system's reason (kNotWritable, kCannotCheck)
};
std::optional<NotWritable> CheckWritable(const std::string& folder);

// One run at a time on an offline Windows: holds a lock on its hives' folder (`config_folder`)
// until destroyed, waiting up to `wait_ms` for another run to let go; nullptr when it did not.
// Where no lock can be taken (the folder cannot be opened), the run goes ahead unlocked.
std::shared_ptr<void> LockWindows(const std::string& config_folder, unsigned wait_ms);

// Whether the Windows on the partition mounted at `mount` was hibernated, or shut down with Fast
// Startup on (which hibernates its kernel session): its hiberfil.sys, at the root of the
// partition, then starts with "hibr" or "wake" in any letter case. Windows overwrites those bytes
// once it has resumed or started afresh. The hives are part of the saved session: one written
// from outside loses the change, or is damaged, when Windows resumes.
struct Hibernation {
  bool hibernated = false;  // a signature was found, or the file could not be read to tell
  std::string file;         // the hiberfil.sys that says so; empty when not hibernated
  std::string signature;    // its first four bytes as found ("HIBR", "wake", ...)
  std::string error;        // why it could not be read (then `signature` is empty)
};
Hibernation CheckHibernation(const std::string& mount);

}  // namespace qm::hive
