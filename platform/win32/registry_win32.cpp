#include "platform/win32/registry_win32.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/scoped.h"
#include "platform/win32/win32_base.h"

namespace qm {
namespace {

using win32::KeyHandle;
using win32::ScopedHandle;
using win32::SystemMessage;
using win32::Wide;

bool IsWow64Process32() {
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// Keys opened for reading, kept open for the next read of the same key: the checks read several
// values of one key in turn, and each open and close is a call into the kernel (under Wine, a
// round trip to its server). A handle sees what is written after it was opened, so what is kept
// is only ever the key itself; a key deleted since is opened again, and every change made through
// the registry object lets all of them go. Keys below HKEY_USERS are never kept: a hive one of
// whose keys is open cannot be unloaded.
class KeptKeys {
 public:
  KeptKeys() = default;
  KeptKeys(const KeptKeys&) = delete;
  KeptKeys& operator=(const KeptKeys&) = delete;
  ~KeptKeys() { Clear(); }

  // Opens `path` below `root` with `access`, or finds it kept. On ERROR_SUCCESS *key is open
  // until the next call of this object or until `own` is destroyed, whichever holds it.
  LONG Open(HKEY root, const std::wstring& path, REGSAM access, KeyHandle* own, HKEY* key) {
    if (root == HKEY_USERS) {
      const LONG rc = RegOpenKeyExW(root, path.c_str(), 0, access, own->out());
      *key = own->get();
      return rc;
    }
    for (size_t i = 0; i < kept_.size(); ++i)
      if (kept_[i].root == root && kept_[i].access == access && kept_[i].path == path) {
        std::rotate(kept_.begin(), kept_.begin() + i, kept_.begin() + i + 1);
        *key = kept_.front().key;
        return ERROR_SUCCESS;
      }
    HKEY opened = nullptr;
    const LONG rc = RegOpenKeyExW(root, path.c_str(), 0, access, &opened);
    if (rc != ERROR_SUCCESS) return rc;
    if (kept_.size() == kMost) {
      RegCloseKey(kept_.back().key);
      kept_.pop_back();
    }
    kept_.insert(kept_.begin(), {root, access, path, opened});
    *key = opened;
    return ERROR_SUCCESS;
  }

  // Closes a kept key whose key was deleted since: the next Open opens the key there now.
  void Forget(HKEY key) {
    for (auto it = kept_.begin(); it != kept_.end(); ++it)
      if (it->key == key) {
        RegCloseKey(key);
        kept_.erase(it);
        return;
      }
  }

  void Clear() {
    for (const Kept& k : kept_) RegCloseKey(k.key);
    kept_.clear();
  }

 private:
  static constexpr size_t kMost = 8;
  struct Kept {
    HKEY root;
    REGSAM access;
    std::wstring path;
    HKEY key;
  };
  std::vector<Kept> kept_;  // the most recently used first
};

class Win32Registry : public RegistryAccess {
 public:
  void WriteString(const std::string& full, const std::string& data) override {
    kept_.Clear();
    Target t = Resolve(full);
    KeyHandle key;
    LONG rc = RegCreateKeyExW(t.root, t.key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_SET_VALUE | t.view, nullptr, key.out(), nullptr);
    if (rc != ERROR_SUCCESS) throw RegistryError(full, rc, SystemMessage(rc));
    const std::wstring value = Wide(data);
    rc = RegSetValueExW(key.get(), t.value.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    if (rc != ERROR_SUCCESS) throw RegistryError(full, rc, SystemMessage(rc));
  }

  void DeleteValue(const std::string& full) override { Delete(Resolve(full), full); }

  // By key and value name: the value's name may hold backslashes (an exclusion's path).
  void DeleteValueIn(const std::string& key, const std::string& name) override {
    Delete(InKey(key, name), FullValueName(key, name));
  }

  std::optional<RegValue> ReadValue(const std::string& full) override {
    return Read(Resolve(full), full);
  }

  std::optional<RegValue> ReadValueIn(const std::string& key, const std::string& name) override {
    return Read(InKey(key, name), FullValueName(key, name));
  }

  void WriteValue(const std::string& full, const RegValue& value) override {
    Write(Resolve(full), full, value);
  }

  void WriteValueIn(const std::string& key, const std::string& name,
                    const RegValue& value) override {
    Write(InKey(key, name), FullValueName(key, name), value);
  }

  std::vector<std::string> SubkeyNames(const std::string& full) override {
    return Names(full, /*subkeys=*/true);
  }

  std::vector<std::string> ValueNames(const std::string& full) override {
    return Names(full, /*subkeys=*/false);
  }

  bool DeleteKeyIfEmpty(const std::string& full) override {
    if (full.find('\\') == std::string::npos) return false;
    const Target t = Resolve(full + "\\");
    // A hive's own top key below HKEY_USERS is unloaded, never deleted.
    if (t.root == HKEY_USERS && t.key.find(L'\\') == std::wstring::npos) return false;
    kept_.Clear();
    {
      KeyHandle key;
      LONG rc = RegOpenKeyExW(t.root, t.key.c_str(), 0, KEY_QUERY_VALUE | t.view, key.out());
      if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) return false;
      if (rc != ERROR_SUCCESS) throw RegistryError(full, rc, SystemMessage(rc));
      DWORD subkeys = 0, values = 0;
      rc = RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                            &values, nullptr, nullptr, nullptr, nullptr);
      if (rc != ERROR_SUCCESS) throw RegistryError(full, rc, SystemMessage(rc));
      if (subkeys != 0 || values != 0) return false;
    }
    // Windows refuses a key that has subkeys; a value written since the count above would go
    // with the key, which nothing of ours does in that instant.
    const LONG rc = RegDeleteKeyExW(t.root, t.key.c_str(), t.view, 0);
    if (rc == ERROR_FILE_NOT_FOUND) return false;
    if (rc != ERROR_SUCCESS) throw RegistryError(full, rc, SystemMessage(rc));
    return true;
  }

  void LoadHive(const std::string& name, const std::string& file) override {
    const std::string hive = HivePrivileges(name);
    kept_.Clear();
    const std::wstring path = Wide(file);
    // RegLoadKey would make a new, empty hive of a missing file: in a profile folder that is a
    // broken NTUSER.DAT.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      const DWORD rc =
          attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_FILE_NOT_FOUND;
      throw RegistryError(hive, rc, "Cannot load " + file + ": " + SystemMessage(rc));
    }
    const LONG rc = RegLoadKeyW(HKEY_USERS, Wide(name).c_str(), path.c_str());
    if (rc != ERROR_SUCCESS)
      throw RegistryError(hive, rc, "Cannot load " + file + ": " + SystemMessage(rc));
  }

  void UnloadHive(const std::string& name) override {
    const std::string hive = HivePrivileges(name);
    kept_.Clear();
    LONG rc = ERROR_SUCCESS;
    // A handle to one of the hive's keys may still be closing (a virus scanner's, the registry
    // editor's): five tries over a second.
    for (int attempt = 1;; ++attempt) {
      rc = RegUnLoadKeyW(HKEY_USERS, Wide(name).c_str());
      if (rc == ERROR_SUCCESS) return;
      if (attempt == 5 || rc == ERROR_FILE_NOT_FOUND || rc == ERROR_INVALID_PARAMETER) break;
      Sleep(250);
    }
    throw RegistryError(hive, rc, SystemMessage(rc));
  }

 private:
  // Checks a hive's name and enables the privileges its loading and unloading need; returns
  // the hive's full name.
  std::string HivePrivileges(const std::string& name) {
    const std::string hive = "HKEY_USERS\\" + name;
    if (name.empty() || name.find('\\') != std::string::npos)
      throw RegistryError(hive, ERROR_INVALID_PARAMETER, SystemMessage(ERROR_INVALID_PARAMETER));
    if (!privileges_enabled_) {
      const std::string why = win32::EnableHivePrivileges();
      if (!why.empty()) {
        std::string reason =
            "Loading or unloading another user's registry needs the backup and restore "
            "privileges (SeBackupPrivilege, SeRestorePrivilege), which this process cannot "
            "enable: ";
        reason += why;
        reason += " Run it from an administrator's prompt (Run as administrator) or as SYSTEM.";
        throw RegistryError(hive, ERROR_PRIVILEGE_NOT_HELD, reason);
      }
      privileges_enabled_ = true;
    }
    return hive;
  }

  static constexpr DWORD kFirstReadBytes = 512;

  struct Target {
    HKEY root;
    std::wstring key;
    std::wstring value;
    REGSAM view;
  };

  void Delete(const Target& t, const std::string& full) {
    kept_.Clear();
    KeyHandle key;
    LONG rc = RegOpenKeyExW(t.root, t.key.c_str(), 0, KEY_SET_VALUE | t.view, key.out());
    if (rc == ERROR_SUCCESS) rc = RegDeleteValueW(key.get(), t.value.c_str());
    // Gone already is what we want.
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
      throw RegistryError(full, rc, SystemMessage(rc));
  }

  // Calls `use` with t's key opened for `access` (or kept open from before), which fills *out
  // and returns the system's code. A missing key gives `missing`; a key deleted since it was
  // kept is opened afresh once, and one deleted while it is used gives `missing` too.
  template <typename T, typename Use>
  T InOpenKey(const Target& t, REGSAM access, const std::string& full, T missing, Use use) {
    for (int fresh = 0;; ++fresh) {
      KeyHandle own;
      HKEY key = nullptr;
      LONG rc = kept_.Open(t.root, t.key, access | t.view, &own, &key);
      if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) return missing;
      if (rc != ERROR_SUCCESS) throw RegistryError(full, rc, SystemMessage(rc));
      T out{};
      rc = use(key, &out);
      if (rc == ERROR_SUCCESS) return out;
      if (rc == ERROR_KEY_DELETED && fresh == 0) {
        kept_.Forget(key);
        continue;
      }
      if (rc == ERROR_KEY_DELETED) return missing;
      throw RegistryError(full, rc, SystemMessage(rc));
    }
  }

  std::optional<RegValue> Read(const Target& t, const std::string& full) {
    return InOpenKey<std::optional<RegValue>>(
        t, KEY_QUERY_VALUE, full, std::nullopt, [&](HKEY key, std::optional<RegValue>* out) {
          RegValue value;
          DWORD type = 0;
          // Most values fit a small buffer, read in one call; a larger one reports its size, and
          // may grow before the next call: then it is asked for again with the size it reports
          // then.
          value.data.resize(kFirstReadBytes);
          DWORD size = kFirstReadBytes;
          LONG rc =
              RegQueryValueExW(key, t.value.c_str(), nullptr, &type, value.data.data(), &size);
          for (int attempt = 0; rc == ERROR_MORE_DATA && attempt < 8; ++attempt) {
            value.data.resize(size);
            rc = RegQueryValueExW(key, t.value.c_str(), nullptr, &type,
                                  value.data.empty() ? nullptr : value.data.data(), &size);
          }
          if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;  // no such value: nullopt
          if (rc != ERROR_SUCCESS) return rc;
          value.data.resize(size);
          value.type = type;
          *out = std::move(value);
          return ERROR_SUCCESS;
        });
  }

  void Write(const Target& t, const std::string& full, const RegValue& value) {
    kept_.Clear();
    KeyHandle key;
    LONG rc = RegCreateKeyExW(t.root, t.key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_SET_VALUE | t.view, nullptr, key.out(), nullptr);
    if (rc != ERROR_SUCCESS) throw RegistryError(full, rc, SystemMessage(rc));
    // Windows adds a terminator to string data whose last character is not zero when the
    // bytes after the buffer happen to be zero. Bytes that are not zero follow these, so what
    // is stored is exactly what was asked.
    std::vector<BYTE> buffer(value.data.begin(), value.data.end());
    buffer.insert(buffer.end(), 4, 0xFF);
    rc = RegSetValueExW(key.get(), t.value.c_str(), 0, value.type, buffer.data(),
                        static_cast<DWORD>(value.data.size()));
    if (rc != ERROR_SUCCESS) throw RegistryError(full, rc, SystemMessage(rc));
  }

  std::vector<std::string> Names(const std::string& full, bool subkeys) {
    // A key's name resolves as a value's name whose key is the whole path; a root alone
    // ("HKEY_USERS", to list the hives) as one with an empty path, which opens the root itself.
    Target t = full.find('\\') == std::string::npos ? Root(full, full) : Resolve(full + "\\");
    using Names = std::vector<std::string>;
    return InOpenKey<Names>(t, subkeys ? KEY_ENUMERATE_SUB_KEYS : KEY_QUERY_VALUE, full, {},
                            [&](HKEY key, Names* names) {
                              // Key names are at most 255 characters, value names 16383.
                              std::vector<wchar_t> name(16384);
                              for (DWORD index = 0;; ++index) {
                                DWORD size = static_cast<DWORD>(name.size());
                                const LONG rc =
                                    subkeys ? RegEnumKeyExW(key, index, name.data(), &size, nullptr,
                                                            nullptr, nullptr, nullptr)
                                            : RegEnumValueW(key, index, name.data(), &size, nullptr,
                                                            nullptr, nullptr, nullptr);
                                if (rc == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
                                if (rc != ERROR_SUCCESS) return rc;
                                names->push_back(win32::Narrow(std::wstring(name.data(), size)));
                              }
                            });
  }

  Target Resolve(const std::string& full) const {
    std::string root, key, value;
    if (!SplitValueName(full, &root, &key, &value))
      throw RegistryError(full, ERROR_INVALID_PARAMETER, SystemMessage(ERROR_INVALID_PARAMETER));
    Target t = Root(root, full);
    t.key = Wide(key);
    t.value = Wide(value);
    return t;
  }

  // A value by its key's name and its own, which may hold backslashes.
  Target InKey(const std::string& key, const std::string& name) const {
    Target t = Resolve(key + "\\");
    t.value = Wide(name);
    return t;
  }

  // The root key of this name, with an empty path (which opens the root itself).
  Target Root(const std::string& root, const std::string& full) const {
    Target t{nullptr, {}, {}, 0};
    if (root == "HKEY_CURRENT_USER") {
      t.root = HKEY_CURRENT_USER;
    } else if (root == "HKEY_USERS") {
      t.root = HKEY_USERS;
    } else if (root == "HKEY_LOCAL_MACHINE") {
      t.root = HKEY_LOCAL_MACHINE;
      t.view = wow64_ ? KEY_WOW64_64KEY : 0;
    } else {
      throw RegistryError(full, ERROR_INVALID_PARAMETER, SystemMessage(ERROR_INVALID_PARAMETER));
    }
    return t;
  }

  bool wow64_ = IsWow64Process32();
  bool privileges_enabled_ = false;
  KeptKeys kept_;
};

}  // namespace

namespace win32 {

std::string EnableHivePrivileges() {
  ScopedHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.out()))
    return SystemMessage(GetLastError());
  // One at a time, so that the message can name the one that is missing.
  for (const wchar_t* privilege : {SE_BACKUP_NAME, SE_RESTORE_NAME}) {
    TOKEN_PRIVILEGES wanted{};
    wanted.PrivilegeCount = 1;
    wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    const bool adjusted =
        LookupPrivilegeValueW(nullptr, privilege, &wanted.Privileges[0].Luid) &&
        AdjustTokenPrivileges(token.get(), FALSE, &wanted, sizeof wanted, nullptr, nullptr);
    // AdjustTokenPrivileges also succeeds, with ERROR_NOT_ALL_ASSIGNED, when the token does not
    // hold the privilege.
    const DWORD result = GetLastError();
    if (!adjusted || result != ERROR_SUCCESS)
      return Narrow(privilege) + ": " + SystemMessage(result);
  }
  return {};
}

}  // namespace win32

std::unique_ptr<RegistryAccess> OpenWin32Registry() { return std::make_unique<Win32Registry>(); }

}  // namespace qm
