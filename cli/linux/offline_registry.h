// The registry of an offline Windows as the policy engine sees it: values go to one HiveRegistry,
// and a user's NTUSER.DAT and UsrClass.dat, which the engine "loads" by their Windows paths, are
// found on the mount and added to that HiveRegistry. Nothing is unloaded: changes stay in memory
// until the front end commits them, all hives together. A hive that is refused or damaged is
// said in the run's language.
#pragma once
#include <string>
#include <vector>

#include "cli/texts.h"
#include "platform/hive/hive_file_check.h"
#include "platform/hive/hive_registry.h"

namespace qm {

// A hive's refusal as the technician reads it, in the run's language: for a hive Windows did not
// close cleanly, with the word that --force opens it anyway and what that risks. `problem` is
// the refusal in parts, when the hive layer gave them.
std::string RefusalText(const CliTexts& t, const RegistryError& refusal,
                        const hive::HiveProblem* problem = nullptr);

class OfflineRegistry : public RegistryAccess {
 public:
  // `hives` and `texts` must outlive this object; `mount` is where the Windows partition is
  // mounted.
  OfflineRegistry(hive::HiveRegistry& hives, std::string mount, const CliTexts& texts)
      : hives_(hives), mount_(std::move(mount)), t_(texts) {}

  void WriteString(const std::string& name, const std::string& data) override {
    Said([&] { hives_.WriteString(name, data); });
  }
  void DeleteValue(const std::string& name) override {
    Said([&] { hives_.DeleteValue(name); });
  }
  std::optional<RegValue> ReadValue(const std::string& name) override {
    return Said([&] { return hives_.ReadValue(name); });
  }
  void WriteValue(const std::string& name, const RegValue& value) override {
    Said([&] { hives_.WriteValue(name, value); });
  }
  std::optional<RegValue> ReadValueIn(const std::string& key, const std::string& name) override {
    return hives_.ReadValueIn(key, name);
  }
  void WriteValueIn(const std::string& key, const std::string& name,
                    const RegValue& value) override {
    hives_.WriteValueIn(key, name, value);
  }
  void DeleteValueIn(const std::string& key, const std::string& name) override {
    hives_.DeleteValueIn(key, name);
  }
  // HKEY_USERS lists the hives added so far (none at first, so that every user's NTUSER.DAT is
  // "loaded", i.e. added); other keys are the HiveRegistry's.
  std::vector<std::string> SubkeyNames(const std::string& key) override;
  std::vector<std::string> ValueNames(const std::string& key) override {
    return Said([&] { return hives_.ValueNames(key); });
  }
  bool DeleteKeyIfEmpty(const std::string& key) override {
    return Said([&] { return hives_.DeleteKeyIfEmpty(key); });
  }
  // Adds the user's NTUSER.DAT (or UsrClass.dat) and opens it at once, so that a hive it
  // refuses (not closed cleanly, damaged) is said once with its reason, rather than every value
  // in it failing with it. A file that is not on the mount is kFileNotFound.
  void LoadHive(const std::string& name, const std::string& file) override;
  // Nothing to do: the hive stays reachable and its changes wait for the commit.
  void UnloadHive(const std::string&) override {}

 private:
  // Runs a call of the hives, a hive's refusal or damage said in the run's language.
  template <typename Call>
  auto Said(Call call) -> decltype(call()) {
    try {
      return call();
    } catch (const hive::HiveError& e) {
      throw RegistryError(e.value_name(), e.code(), RefusalText(t_, e));
    }
  }

  hive::HiveRegistry& hives_;
  std::string mount_;
  const CliTexts& t_;
  std::vector<std::string> added_;
};

}  // namespace qm
