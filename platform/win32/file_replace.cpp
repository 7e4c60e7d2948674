#include "platform/win32/file_replace.h"

// <windows.h> (through win32_base.h) first: the headers after it need its types.
// clang-format off
#include "platform/win32/win32_base.h"
#include <aclapi.h>
// clang-format on

#include <atomic>
#include <memory>

#include "platform/std_files.h"
#include "platform/win32/registry_win32.h"
#include "platform/win32/scoped.h"

namespace qm::win32 {
namespace {

// Why not ReplaceFileW, which keeps attributes and the access list by itself: it refuses a
// read-only target, so that attribute needs handling here anyway; it keeps the access list but
// leaves the file with the new file's owner; and when it fails half-way without a backup name
// the old file can be left under a name it does not report. Giving the temporary file everything
// first does each step that can fail before the target is touched: the rename is the only
// change, and the read-only attribute taken off the target just before it is put back when the
// rename fails.

// What SetFileAttributesW sets; the rest (compressed, encrypted, sparse, ...) is the file
// system's business.
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                                      FILE_ATTRIBUTE_TEMPORARY;

std::atomic<unsigned> g_temp_count{0};

bool Fail(std::string* error, const std::string& what, const std::string& path, DWORD code) {
  std::string reason = SystemMessage(code);
  while (!reason.empty() && reason.back() == '.') reason.pop_back();
  if (error) *error = what + " " + path + ": " + reason;
  return false;
}

DWORD SetAttributes(const std::wstring& name, DWORD attributes) {
  const DWORD settable = attributes & kSettableAttributes;
  return SetFileAttributesW(name.c_str(), settable != 0 ? settable : FILE_ATTRIBUTE_NORMAL)
             ? ERROR_SUCCESS
             : GetLastError();
}

struct FileSecurity {
  ScopedLocal<PSECURITY_DESCRIPTOR> descriptor;
  PSID owner = nullptr;  // these point into `descriptor`
  PSID group = nullptr;
  PACL dacl = nullptr;  // null: no access list, everyone may do anything
  bool dacl_protected = false;
};

DWORD ReadSecurity(const std::wstring& name, FileSecurity* s) {
  const DWORD rc = GetNamedSecurityInfoW(
      name.c_str(), SE_FILE_OBJECT,
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
      &s->owner, &s->group, &s->dacl, nullptr, s->descriptor.out());
  if (rc != ERROR_SUCCESS) return rc;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!GetSecurityDescriptorControl(s->descriptor.get(), &control, &revision))
    return GetLastError();
  s->dacl_protected = (control & SE_DACL_PROTECTED) != 0;
  return ERROR_SUCCESS;
}

bool SameSid(PSID a, PSID b) { return a != nullptr && b != nullptr && EqualSid(a, b); }

// Gives `temp` the owner, group and access list of the old file. An access list that inherits
// from the folder is set as inheriting, so the inherited part comes from the folder as before.
// The owner is set only when it differs from the one the new file got: an elevated
// administrator's new files belong to Administrators, as Group Policy's files usually do; any
// other owner (SYSTEM, TrustedInstaller) needs the restore privilege, which an administrator
// holds disabled.
DWORD CopySecurity(const FileSecurity& old, std::wstring temp) {
  FileSecurity now;
  if (const DWORD rc = ReadSecurity(temp, &now)) return rc;
  SECURITY_INFORMATION what =
      DACL_SECURITY_INFORMATION | (old.dacl_protected ? PROTECTED_DACL_SECURITY_INFORMATION
                                                      : UNPROTECTED_DACL_SECURITY_INFORMATION);
  if (old.group != nullptr && !SameSid(old.group, now.group)) what |= GROUP_SECURITY_INFORMATION;
  if (old.owner != nullptr && !SameSid(old.owner, now.owner)) {
    EnableHivePrivileges();  // when it cannot, setting the owner fails and says why
    what |= OWNER_SECURITY_INFORMATION;
  }
  return SetNamedSecurityInfoW(temp.data(), SE_FILE_OBJECT, what, old.owner, old.group, old.dacl,
                               nullptr);
}

void RemoveTemp(const std::wstring& temp) {
  SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);  // a read-only file is not deleted
  DeleteFileW(temp.c_str());
}

// The temporary file beside `path`, written and closed: its path, or empty with *error set.
std::string WriteTemp(const std::string& path, const std::vector<uint8_t>& bytes,
                      std::string* error) {
  const size_t cut = path.find_last_of("\\/:");
  const std::string folder = cut == std::string::npos ? "" : path.substr(0, cut + 1);
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = folder + "." + name + "." + std::to_string(GetCurrentProcessId()) +
                             "-r" + std::to_string(g_temp_count.fetch_add(1)) + ".tmp";
    std::string why;
    switch (WriteNewFile(temp, bytes, &why)) {
      case NewFileResult::kWritten:
        return temp;
      case NewFileResult::kExists:
        continue;
      case NewFileResult::kFailed:
        // The reason, said of the file being replaced.
        if (error) {
          const size_t at = why.find(temp);
          *error =
              at == std::string::npos ? why : "Cannot write " + path + why.substr(at + temp.size());
        }
        return {};
    }
  }
  Fail(error, "Cannot write", path, ERROR_FILE_EXISTS);
  return {};
}

// ---- Writing below a folder that the person controls.

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool SameText(const std::wstring& a, size_t size, const std::wstring& b) {
  return a.size() >= size && b.size() >= size &&
         CompareStringOrdinal(a.data(), static_cast<int>(size), b.data(), static_cast<int>(size),
                              TRUE) == CSTR_EQUAL;
}

// The names below `folder` on the way to `path`: its folders, then the file's name. Empty when
// `path` is not below `folder` or takes a step that is not a plain name ("..", a stream).
std::vector<std::wstring> PartsBelow(std::wstring folder, const std::wstring& path) {
  while (!folder.empty() && IsSeparator(folder.back())) folder.pop_back();
  if (folder.empty() || path.size() <= folder.size() + 1 || !IsSeparator(path[folder.size()]) ||
      !SameText(folder, folder.size(), path))
    return {};
  std::vector<std::wstring> parts(1);
  for (size_t i = folder.size() + 1; i < path.size(); ++i) {
    if (IsSeparator(path[i]))
      parts.emplace_back();
    else
      parts.back() += path[i];
  }
  for (const std::wstring& part : parts)
    if (part.empty() || part == L"." || part == L".." || part.find(L':') != std::wstring::npos)
      return {};
  return parts;
}

// Folders held open without FILE_SHARE_DELETE: none of them can be renamed or removed (and a
// link put in its place) until the write is over.
class PinnedFolders {
 public:
  PinnedFolders() = default;
  PinnedFolders(const PinnedFolders&) = delete;
  PinnedFolders& operator=(const PinnedFolders&) = delete;
  ~PinnedFolders() {
    for (HANDLE h : handles_) CloseHandle(h);
  }
  // Opens `name` itself, never what a reparse point there leads to, and refuses one.
  DWORD Pin(const std::wstring& name) {
    const HANDLE h = CreateFileW(
        name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    handles_.push_back(h);
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(h, &info)) return GetLastError();
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
      return ERROR_REPARSE_ATTRIBUTE_CONFLICT;
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_DIRECTORY;
    return ERROR_SUCCESS;
  }
  HANDLE first() const { return handles_.front(); }
  HANDLE last() const { return handles_.back(); }

 private:
  std::vector<HANDLE> handles_;
};

// Where the system says an open file or folder is, every link resolved: "\\?\C:\...".
std::wstring FinalPath(HANDLE h) {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(n + 1);
  }
  return {};
}

bool Inside(const std::wstring& folder_final, HANDLE file) {
  const std::wstring path = FinalPath(file);
  return !folder_final.empty() && path.size() > folder_final.size() + 1 &&
         SameText(folder_final, folder_final.size(), path) &&
         IsSeparator(path[folder_final.size()]);
}

// Removes the file through its handle (as it is now, wherever a link took it), then closes it.
void RemoveThroughHandle(HANDLE file) {
  FILE_DISPOSITION_INFO remove = {TRUE};
  SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove);
  CloseHandle(file);
}

// Renames the open file to `name` in the open `folder`, so the new name is never looked up as a
// path. Through ntdll: SetFileInformationByHandle takes the name as a path of its own on Wine.
DWORD RenameInto(HANDLE file, HANDLE folder, const std::wstring& name) {
  struct IoStatus {
    LONG_PTR status;  // NTSTATUS in its low 32 bits, padded as the union with a pointer is
    ULONG_PTR information;
  };
  using SetInformation = LONG(NTAPI*)(HANDLE, IoStatus*, void*, ULONG, int);
  using ToError = ULONG(NTAPI*)(LONG);
  constexpr int kFileRenameInformation = 10;
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const auto set = ntdll ? reinterpret_cast<SetInformation>(reinterpret_cast<void*>(
                               GetProcAddress(ntdll, "NtSetInformationFile")))
                         : nullptr;
  const auto to_error = ntdll ? reinterpret_cast<ToError>(reinterpret_cast<void*>(
                                    GetProcAddress(ntdll, "RtlNtStatusToDosError")))
                              : nullptr;
  if (!set || !to_error) return ERROR_PROC_NOT_FOUND;
  // FILE_RENAME_INFO is laid out as the system's FILE_RENAME_INFORMATION.
  const size_t size = sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t);
  std::unique_ptr<char[]> buffer(new char[size]());
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.get());
  info->ReplaceIfExists = FALSE;
  info->RootDirectory = folder;
  info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::copy(name.begin(), name.end(), info->FileName);
  IoStatus io = {};
  const LONG status = set(file, &io, info, static_cast<ULONG>(size), kFileRenameInformation);
  return status >= 0 ? ERROR_SUCCESS : to_error(status);
}

DWORD WriteAndFlush(HANDLE file, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) return GetLastError();
    if (written == 0) return ERROR_DISK_FULL;
    done += written;
  }
  return FlushFileBuffers(file) ? ERROR_SUCCESS : GetLastError();
}

constexpr char kThroughLink[] =
    "a folder on the way is a link (junction, symbolic link or mount point), or leads out of ";

}  // namespace

bool ReplaceKeepingAttributes(const std::string& path, const std::vector<uint8_t>& bytes,
                              std::string* error) {
  const std::wstring target = FileName(path);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD rc = GetLastError();
    if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND)
      return WriteAll(path, bytes, error);
    return Fail(error, "Cannot replace", path, rc);
  }
  FileSecurity old;
  if (const DWORD rc = ReadSecurity(target, &old))
    return Fail(error, "Cannot read the owner and permissions of", path, rc);

  const std::string temp_path = WriteTemp(path, bytes, error);
  if (temp_path.empty()) return false;
  const std::wstring temp = FileName(temp_path);
  auto give_up = [&](const char* what, DWORD rc) {
    RemoveTemp(temp);
    return Fail(error, what, path, rc);
  };
  if (const DWORD rc = CopySecurity(old, temp))
    return give_up("Cannot give the new file the owner and permissions of", rc);
  if (const DWORD rc = SetAttributes(temp, attributes))
    return give_up("Cannot give the new file the attributes of", rc);
  // Windows does not rename over a read-only file.
  const bool read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (read_only)
    if (const DWORD rc = SetAttributes(target, attributes & ~FILE_ATTRIBUTE_READONLY))
      return give_up("Cannot replace", rc);
  if (!MoveFileExW(temp.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD rc = GetLastError();
    if (read_only) SetAttributes(target, attributes);
    return give_up("Cannot replace", rc);
  }
  return true;
}

NewFileResult WriteNewFileInside(const std::string& folder, const std::string& path,
                                 const std::vector<uint8_t>& bytes, std::string* error) {
  const auto failed = [&](const std::string& reason) {
    if (error) *error = "Cannot write " + path + ": " + reason;
    return NewFileResult::kFailed;
  };
  const std::vector<std::wstring> parts = PartsBelow(Wide(folder), Wide(path));
  if (parts.empty()) return failed("it is not a file name below " + folder);
  // The folder, then each folder below it on the way to the file.
  PinnedFolders pinned;
  std::string at = folder;
  while (!at.empty() && (at.back() == '\\' || at.back() == '/')) at.pop_back();
  for (size_t i = 0; i < parts.size(); ++i) {
    if (const DWORD rc = pinned.Pin(FileName(at)))
      return failed(rc == ERROR_REPARSE_ATTRIBUTE_CONFLICT ? kThroughLink + folder
                                                           : at + ": " + SystemMessage(rc));
    if (i + 1 < parts.size()) at += "\\" + Narrow(parts[i]);
  }
  const std::wstring folder_final = FinalPath(pinned.first());
  if (folder_final.empty()) return failed(folder + ": " + SystemMessage(GetLastError()));

  const std::string temp_path = at + "\\." + Narrow(parts.back()) + "." +
                                std::to_string(GetCurrentProcessId()) + "-n" +
                                std::to_string(g_temp_count.fetch_add(1)) + ".tmp";
  // CREATE_NEW: never an existing file, nor one that a link at this name points to.
  const HANDLE file = CreateFileW(FileName(temp_path).c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return failed(SystemMessage(GetLastError()));
  if (!Inside(folder_final, file)) {
    RemoveThroughHandle(file);
    return failed(kThroughLink + folder);
  }
  if (const DWORD rc = WriteAndFlush(file, bytes)) {
    RemoveThroughHandle(file);
    return failed(SystemMessage(rc));
  }
  if (const DWORD rc = RenameInto(file, pinned.last(), parts.back())) {
    RemoveThroughHandle(file);
    if (rc == ERROR_ALREADY_EXISTS || rc == ERROR_FILE_EXISTS) return NewFileResult::kExists;
    return failed(SystemMessage(rc));
  }
  // Renamed within its own folder, it cannot have left; asked again all the same.
  if (!Inside(folder_final, file)) {
    RemoveThroughHandle(file);
    return failed(kThroughLink + folder);
  }
  if (!CloseHandle(file)) return failed(SystemMessage(GetLastError()));
  return NewFileResult::kWritten;
}

}  // namespace qm::win32
