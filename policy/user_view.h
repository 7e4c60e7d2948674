// One user's registry seen as the current user's, so that code written for HKEY_CURRENT_USER
// (status, fix, undo) works on any user unchanged: HKEY_CURRENT_USER\... is that user's hive at
// HKEY_USERS\<hive name>\..., except HKEY_CURRENT_USER\Software\Classes\..., which is their
// file types' hive (UsrClass.dat) as Windows links it; HKEY_LOCAL_MACHINE\... passes through.
// And the names a backup gives per-user values, which are HKEY_USERS\<SID>\... and
// HKEY_USERS\<SID>_Classes\..., never the private load names.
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
  // private name of a hive we loaded); `sid` is the user's; `classes` where their file types
  // are (none: the user has no UsrClass.dat).
  UserRegistryView(RegistryAccess& registry, std::string hive_name, std::string sid,
                   ClassesHive classes = {});
  UserRegistryView(RegistryAccess& registry, const UserHive& hive)
      : UserRegistryView(registry, hive.name(), hive.sid(), hive.classes()) {}

  // The name in the registry underneath: "HKEY_CURRENT_USER\Software\X" becomes
  // "HKEY_USERS\<hive name>\Software\X", "HKEY_CURRENT_USER\Software\Classes\X"
  // "HKEY_USERS\<classes name>\X". Throws RegistryError for any root other than
  // HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE (no other user's values are reachable from here),
  // and for a name below Software\Classes when the user's file types cannot be reached (the
  // load's error; kFileNotFound when there is no UsrClass.dat), named by BackupName.
  std::string Inner(const std::string& name) const;
  // The name a backup records and an error shows: "HKEY_USERS\<SID>\Software\X" for both
  // "HKEY_CURRENT_USER\Software\X" and "HKEY_USERS\<hive name>\Software\X",
  // "HKEY_USERS\<SID>_Classes\X" for "HKEY_CURRENT_USER\Software\Classes\X" and
  // "HKEY_USERS\<classes name>\X"; other names as they are.
  std::string BackupName(const std::string& name) const;

  // Each call goes to Inner(name) (to Inner(key) for a value by key and name); a RegistryError
  // it throws names BackupName(name). Below
  // Software\Classes of a user who has no UsrClass.dat nothing is there: reads find nothing,
  // deletions have nothing to do, writes fail.
  void WriteString(const std::string& name, const std::string& data) override;
  void DeleteValue(const std::string& name) override;
  std::optional<RegValue> ReadValue(const std::string& name) override;
  void WriteValue(const std::string& name, const RegValue& value) override;
  std::optional<RegValue> ReadValueIn(const std::string& key, const std::string& value) override;
  void WriteValueIn(const std::string& key, const std::string& value,
                    const RegValue& data) override;
  void DeleteValueIn(const std::string& key, const std::string& value) override;
  std::vector<std::string> SubkeyNames(const std::string& key) override;
  std::vector<std::string> ValueNames(const std::string& key) override;
  bool DeleteKeyIfEmpty(const std::string& key) override;
  // LoadHive and UnloadHive are not offered: the view is of one hive already reachable.

 private:
  // True for a name below Software\Classes when the user has no UsrClass.dat.
  bool NoClasses(const std::string& name) const;

  RegistryAccess& registry_;
  std::string hive_name_;
  std::string sid_;
  ClassesHive classes_;
};

// A per-user value's name as a backup writes it: "HKEY_CURRENT_USER\rest" becomes
// "HKEY_USERS\<sid>\rest", and "HKEY_CURRENT_USER\Software\Classes\rest"
// "HKEY_USERS\<sid>_Classes\rest" (letters of the root and of Software\Classes in any case);
// any other name is returned as is.
std::string UserBackupName(std::string_view name, std::string_view sid);

// The reverse, for putting a backup back: "HKEY_USERS\<SID>\rest" is the user <SID>'s
// "HKEY_CURRENT_USER\rest", "HKEY_USERS\<SID>_Classes\rest" their
// "HKEY_CURRENT_USER\Software\Classes\rest". nullopt when the name does not lie below a SID
// (or a SID's _Classes) in HKEY_USERS: our private load names and other roots included.
struct UserValueName {
  std::string sid;
  std::string name;  // "HKEY_CURRENT_USER\rest"
};
std::optional<UserValueName> CurrentUserName(std::string_view name);

}  // namespace qm
