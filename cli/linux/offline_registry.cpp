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
  bool missing = false;
  const auto mapped = hive::MapWindowsPath(mount_, file, &error, 'C', &missing);
  // A missing file is said as Windows says it: a user's UsrClass.dat may well not be there.
  if (!mapped)
    throw RegistryError("HKEY_USERS\\" + name, missing ? kFileNotFound : hive::kHiveCannotOpen,
                        error);
  hives_.AddUserHive(name, *mapped);
  const std::string key = "HKEY_USERS\\" + name;
  for (const RegistryError& e : hives_.OpenAll())
    if (AsciiLower(e.value_name()) == AsciiLower(key))
      throw RegistryError(e.value_name(), e.code(), RefusalText(e));
  added_.push_back(name);
}

std::string RefusalText(const RegistryError& refusal) {
  if (refusal.code() != hive::kHiveNotClean) return refusal.reason();
  return refusal.reason() +
         "\n(--force opens it anyway, at the risk of losing what Windows had not yet written; "
         "better start that Windows once and shut it down fully.)";
}

}  // namespace qm
