// Reaching one profile's registry for the length of a scope: the hives Windows has loaded for a
// signed-in user, or the profile's NTUSER.DAT and UsrClass.dat loaded by us under private names
// and unloaded on every way out.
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

// A user's own file types (their HKEY_CURRENT_USER\Software\Classes) are not in NTUSER.DAT but
// in a hive of their own, <profile>\AppData\Local\Microsoft\Windows\UsrClass.dat, which
// Windows loads at HKEY_USERS\<SID>_Classes; we load it at "Quillmar-<SID>_Classes".
std::string ClassesHiveName(const std::string& sid);
std::string PrivateClassesName(const std::string& sid);
std::string ClassesFile(const std::string& profile_folder);

// Where a user's file types are reachable for the length of a scope.
struct ClassesHive {
  // The key below HKEY_USERS that holds them; empty when the profile has no UsrClass.dat (a
  // profile that never signed in since Vista has none: nothing to check) or it failed to load.
  std::string name;
  // Why UsrClass.dat could not be loaded, when it is there and could not be.
  std::optional<RegistryError> error;
};

// A hive we loaded and could not unload. While it stays loaded its user cannot sign in (Windows
// finds the NTUSER.DAT or UsrClass.dat in use and gives them a temporary profile) until it is
// unloaded ("reg unload HKU\Quillmar-<SID>" from an administrator's prompt) or the computer
// restarts. The caller must say so and exit 2.
struct HiveUnloadFailure {
  std::string hive;  // where it stays loaded: "HKEY_USERS\Quillmar-S-1-5-21-...-1001"
  std::string sid;
  std::string name;  // the profile's name
  std::string file;  // the NTUSER.DAT or UsrClass.dat
  RegistryError error;
};

class UserHive {
 public:
  // Makes the profile's registry reachable at HKEY_USERS\<name()>: a hive Windows has loaded
  // now (asked again here: the user may have signed in or out since the list was read) at its
  // SID; otherwise <folder>\NTUSER.DAT, loaded under PrivateHiveName. A private hive that an
  // earlier run left loaded is taken over and unloaded when done. Throws RegistryError (naming
  // HKEY_USERS\Quillmar-<SID>) when the hive cannot be loaded; nothing is left loaded then.
  // The user's file types the same way, at classes(): Windows' <SID>_Classes, else UsrClass.dat
  // loaded under PrivateClassesName; a missing file is no error, one that fails to load is said
  // in classes().error and the rest of the user stays reachable. For a person signed in with a
  // temporary profile (Profile::temporary_folder), what Windows has loaded at their SID is the
  // temporary profile's: their own files are loaded instead.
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
  const ClassesHive& classes() const { return classes_; }

  // Unloads the hives now that are ours. Returns the failures (also appended to `left_loaded`):
  // a caller that goes on with other users may want to stop at once. Once released, the
  // destructor does nothing.
  [[nodiscard]] std::vector<HiveUnloadFailure> Release();

 private:
  void LoadClasses(const std::vector<std::string>& loaded, bool windows_hives);

  RegistryAccess& registry_;
  std::vector<HiveUnloadFailure>& left_loaded_;
  std::string sid_;
  std::string profile_name_;
  std::string name_;
  std::string file_;
  bool ours_ = false;
  ClassesHive classes_;
  std::string classes_file_;
  bool classes_ours_ = false;
};

}  // namespace qm
