#include "cli/linux/offline_registry.h"

#include "platform/hive/offline_windows.h"
#include "platform/text_util.h"

namespace qm {

std::vector<std::string> OfflineRegistry::SubkeyNames(const std::string& key) {
  if (AsciiLower(key) == "hkey_users") return added_;
  return hives_.SubkeyNames(key);
}

void OfflineRegistry::LoadHive(const std::string& name, const std::string& file) {
  std::string error;
  const auto mapped = hive::MapWindowsPath(mount_, file, &error);
  if (!mapped) throw RegistryError("HKEY_USERS\\" + name, hive::kHiveCannotOpen, error);
  hives_.AddUserHive(name, *mapped);
  added_.push_back(name);
}

}  // namespace qm
