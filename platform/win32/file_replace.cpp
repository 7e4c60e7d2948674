#include "platform/win32/file_replace.h"

// <windows.h> (through win32_base.h) first: the headers after it need its types.
// clang-format off
#include "platform/win32/win32_base.h"
#include <aclapi.h>
// clang-format on

#include <atomic>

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

}  // namespace qm::win32
