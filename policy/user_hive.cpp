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

}  // namespace

std::string PrivateHiveName(const std::string& sid) { return "Quillmar-" + sid; }

UserHive::UserHive(RegistryAccess& registry, const Profile& profile,
                   std::vector<HiveUnloadFailure>& left_loaded)
    : registry_(registry),
      left_loaded_(left_loaded),
      sid_(profile.sid),
      profile_name_(profile.name),
      file_(profile.folder) {
  if (!file_.empty() && file_.back() != '\\') file_ += '\\';
  file_ += "NTUSER.DAT";
  const std::vector<std::string> loaded = registry_.SubkeyNames("HKEY_USERS");
  if (const auto windows = Listed(loaded, sid_)) {
    name_ = *windows;
    return;
  }
  if (const auto leftover = Listed(loaded, PrivateHiveName(sid_))) {
    name_ = *leftover;
  } else {
    name_ = PrivateHiveName(sid_);
    registry_.LoadHive(name_, file_);
  }
  ours_ = true;
}

UserHive::~UserHive() {
  // The failure, if any, is in left_loaded_: there is nothing else to do with it here.
  (void)Release();
}

std::optional<HiveUnloadFailure> UserHive::Release() {
  if (!ours_) return std::nullopt;
  ours_ = false;
  try {
    registry_.UnloadHive(name_);
    return std::nullopt;
  } catch (const RegistryError& e) {
    HiveUnloadFailure failure{"HKEY_USERS\\" + name_, sid_, profile_name_, file_, e};
    left_loaded_.push_back(failure);
    return failure;
  }
}

}  // namespace qm
