#include "policy/user_hive.h"

#include "platform/text_util.h"

namespace qm {
namespace {

// The key of this name below HKEY_USERS as the registry spells it; nullopt when there is none.
std::optional<std::string> Listed(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& n : names)
    if (AsciiLower(n) == AsciiLower(name)) return n;
  return std::nullopt;
}

std::string InFolder(std::string folder, const char* below) {
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder + below;
}

}  // namespace

std::string PrivateHiveName(const std::string& sid) { return "Quillmar-" + sid; }
std::string ClassesHiveName(const std::string& sid) { return sid + "_Classes"; }
std::string PrivateClassesName(const std::string& sid) { return PrivateHiveName(sid) + "_Classes"; }
std::string ClassesFile(const std::string& profile_folder) {
  return InFolder(profile_folder, "AppData\\Local\\Microsoft\\Windows\\UsrClass.dat");
}

UserHive::UserHive(RegistryAccess& registry, const Profile& profile,
                   std::vector<HiveUnloadFailure>& left_loaded)
    : registry_(registry),
      left_loaded_(left_loaded),
      sid_(profile.sid),
      profile_name_(profile.name),
      file_(InFolder(profile.folder, "NTUSER.DAT")),
      classes_file_(ClassesFile(profile.folder)) {
  const std::vector<std::string> loaded = registry_.SubkeyNames("HKEY_USERS");
  // Signed in with a temporary profile: what Windows loaded at the SID is not theirs.
  const bool windows_hives = profile.temporary_folder.empty();
  if (const auto windows = windows_hives ? Listed(loaded, sid_) : std::nullopt) {
    name_ = *windows;
  } else {
    if (const auto leftover = Listed(loaded, PrivateHiveName(sid_))) {
      name_ = *leftover;
    } else {
      name_ = PrivateHiveName(sid_);
      registry_.LoadHive(name_, file_);
    }
    ours_ = true;
  }
  try {
    LoadClasses(loaded, windows_hives);
  } catch (...) {
    // Out of memory: the destructor of an object not made does not run.
    (void)Release();
    throw;
  }
}

void UserHive::LoadClasses(const std::vector<std::string>& loaded, bool windows_hives) {
  if (const auto windows = windows_hives ? Listed(loaded, ClassesHiveName(sid_)) : std::nullopt) {
    classes_.name = *windows;
    return;
  }
  if (const auto leftover = Listed(loaded, PrivateClassesName(sid_))) {
    classes_.name = *leftover;
    classes_ours_ = true;
    return;
  }
  try {
    registry_.LoadHive(PrivateClassesName(sid_), classes_file_);
    classes_.name = PrivateClassesName(sid_);
    classes_ours_ = true;
  } catch (const RegistryError& e) {
    // No UsrClass.dat (nor, perhaps, the folders it would be in): nothing to check.
    if (e.code() != kFileNotFound && e.code() != kPathNotFound) classes_.error = e;
  }
}

UserHive::~UserHive() {
  // The failures, if any, are in left_loaded_: there is nothing else to do with them here.
  (void)Release();
}

std::vector<HiveUnloadFailure> UserHive::Release() {
  std::vector<HiveUnloadFailure> failures;
  const auto unload = [&](bool& ours, const std::string& name, const std::string& file) {
    if (!ours) return;
    ours = false;
    try {
      registry_.UnloadHive(name);
    } catch (const RegistryError& e) {
      failures.push_back({"HKEY_USERS\\" + name, sid_, profile_name_, file, e});
      left_loaded_.push_back(failures.back());
    }
  };
  // The file types first: Windows loads them after NTUSER.DAT and unloads them before it.
  unload(classes_ours_, classes_.name, classes_file_);
  unload(ours_, name_, file_);
  return failures;
}

}  // namespace qm
