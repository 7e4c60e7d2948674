/*
 * Finds a user's hive file on the mount from its Windows path, adds it to the shared HiveRegistry
 * and opens it at once, so a refused hive fails the load rather than each later value. HKEY_USERS
 * is listed from the names loaded so far. A hive refusal is turned into text in the run's
 * language, with the force hint added for a hive that was not closed cleanly.
 */
#include "cli/linux/offline_registry.h"

#include "cli/hive_texts.h"
#include "platform/hive/hive_file_check.h"
#include "platform/hive/offline_windows.h"
#include "platform/text_util.h"

namespace qm {

std::vector<std::string> OfflineRegistry::SubkeyNames(const std::string& key) {
  // The match ignores case but must be exact, so a subkey such as HKEY_USERS\S-1 goes to the
  // HiveRegistry.
  if (AsciiLower(key) == "hkey_users") return added_;
  return Said([&] { return hives_.SubkeyNames(key); });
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
  // OpenAll reports refusals for every hive, but only the one whose name matches this key, in any
  // case, fails this load; the name then never reaches added_.
  for (const RegistryError& e : hives_.OpenAll())
    if (AsciiLower(e.value_name()) == AsciiLower(key))
      throw RegistryError(e.value_name(), e.code(),
                          RefusalText(t_, e, hives_.RefusalOf(e.value_name())));
  added_.push_back(name);
}

std::string RefusalText(const CliTexts& t, const RegistryError& refusal,
                        const hive::HiveProblem* problem) {
  if (!problem)
    if (const auto* said = dynamic_cast<const hive::HiveError*>(&refusal))
      problem = &said->problem();
  if (problem) return HiveProblemText(t, *problem, refusal.code() == hive::kHiveNotClean);
  if (refusal.code() != hive::kHiveNotClean) return refusal.reason();
  return refusal.reason() + "\n" + t.hive_force_hint;
}

}  // namespace qm
