// One user's registry seen as the current user's, so that code written for HKEY_CURRENT_USER
// (status, fix, undo) works on any user unchanged: HKEY_CURRENT_USER\... is that user's hive at
// HKEY_USERS\<hive name>\..., HKEY_LOCAL_MACHINE\... passes through. And the names a backup
// gives per-user values, which are HKEY_USERS\<SID>\..., never the private load name.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "policy/user_hive.h"

namespace qm {

class UserRegistryView : public RegistryAccess {
 public:
  // `hive_name` is the key below HKEY_USERS that holds the user's hive now (the SID, or the
  // private name of a hive we loaded); `sid` is the user's.
  UserRegistryView(RegistryAccess& registry, std::string hive_name, std::string sid);
  UserRegistryView(RegistryAccess& registry, const UserHive& hive)
      : UserRegistryView(registry, hive.name(), hive.sid()) {}

  // The name in the registry underneath: "HKEY_CURRENT_USER\Software\X" becomes
  // "HKEY_USERS\<hive name>\Software\X". Throws RegistryError for any root other than
  // HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE: no other user's values are reachable from here.
  std::string Inner(const std::string& name) const;
  // The name a backup records and an error shows: "HKEY_USERS\<SID>\Software\X" for both
  // "HKEY_CURRENT_USER\Software\X" and "HKEY_USERS\<hive name>\Software\X"; other names as
  // they are.
  std::string BackupName(const std::string& name) const;

  // Each call goes to Inner(name); a RegistryError it throws names BackupName(name).
  void WriteString(const std::string& name, const std::string& data) override;
  void DeleteValue(const std::string& name) override;
  std::optional<RegValue> ReadValue(const std::string& name) override;
  void WriteValue(const std::string& name, const RegValue& value) override;
  std::vector<std::string> SubkeyNames(const std::string& key) override;
  std::vector<std::string> ValueNames(const std::string& key) override;
  // LoadHive and UnloadHive are not offered: the view is of one hive already reachable.

 private:
  RegistryAccess& registry_;
  std::string hive_name_;
  std::string sid_;
};

// A per-user value's name as a backup writes it: "HKEY_CURRENT_USER\rest" becomes
// "HKEY_USERS\<sid>\rest" (letters of the root in any case); any other name is returned as is.
std::string UserBackupName(std::string_view name, std::string_view sid);

// The reverse, for putting a backup back: "HKEY_USERS\<SID>\rest" is the user <SID>'s
// "HKEY_CURRENT_USER\rest". nullopt when the name does not lie below a SID in HKEY_USERS (our
// private load names, "<SID>_Classes" and other roots included).
struct UserValueName {
  std::string sid;
  std::string name;  // "HKEY_CURRENT_USER\rest"
};
std::optional<UserValueName> CurrentUserName(std::string_view name);

}  // namespace qm
