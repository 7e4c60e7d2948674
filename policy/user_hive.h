// Reaching one profile's registry for the length of a scope: the hive Windows has loaded for a
// signed-in user, or the profile's NTUSER.DAT loaded by us under a private name and unloaded on
// every way out.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "policy/users.h"

namespace qm {

// The name below HKEY_USERS under which we load a hive Windows has not: "Quillmar-<SID>". A
// backup never records it (see UserRegistryView::BackupName).
std::string PrivateHiveName(const std::string& sid);

// A hive we loaded and could not unload. While it stays loaded its user cannot sign in (Windows
// finds the NTUSER.DAT in use and gives them a temporary profile) until it is unloaded
// ("reg unload HKU\Quillmar-<SID>" from an administrator's prompt) or the computer restarts. The
// caller must say so and exit 2.
struct HiveUnloadFailure {
  std::string hive;  // where it stays loaded: "HKEY_USERS\Quillmar-S-1-5-21-...-1001"
  std::string sid;
  std::string name;  // the profile's name
  std::string file;  // the NTUSER.DAT
  RegistryError error;
};

class UserHive {
 public:
  // Makes the profile's registry reachable at HKEY_USERS\<name()>: a hive Windows has loaded
  // now (asked again here: the user may have signed in or out since the list was read) at its
  // SID; otherwise <folder>\NTUSER.DAT, loaded under PrivateHiveName. A private hive that an
  // earlier run left loaded is taken over and unloaded when done. Throws RegistryError (naming
  // HKEY_USERS\Quillmar-<SID>) when the hive cannot be loaded; nothing is left loaded then.
  // Every hive that Release or the destructor fails to unload is appended to `left_loaded`,
  // which the caller must check before it exits: a destructor has no other way to report.
  UserHive(RegistryAccess& registry, const Profile& profile,
           std::vector<HiveUnloadFailure>& left_loaded);
  // Unloads a hive that is still ours (on the way out of an exception too).
  ~UserHive();
  UserHive(const UserHive&) = delete;
  UserHive& operator=(const UserHive&) = delete;

  const std::string& sid() const { return sid_; }
  // The key below HKEY_USERS: the SID, or the private name.
  const std::string& name() const { return name_; }
  // True while a hive that we loaded (or took over) is loaded.
  bool ours() const { return ours_; }

  // Unloads the hive now if it is ours. Returns the failure (also appended to `left_loaded`):
  // a caller that goes on with other users may want to stop at once. Once released, the
  // destructor does nothing.
  [[nodiscard]] std::optional<HiveUnloadFailure> Release();

 private:
  RegistryAccess& registry_;
  std::vector<HiveUnloadFailure>& left_loaded_;
  std::string sid_;
  std::string profile_name_;
  std::string name_;
  std::string file_;
  bool ours_ = false;
};

}  // namespace qm
