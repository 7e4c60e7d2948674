// A registry for tests: records every call, keeps the values it holds and can be told to fail
// at given values; hive files are maps of values that LoadHive puts under HKEY_USERS and
// UnloadHive takes back.
#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry.h"

namespace qm::mem {

struct RegistryLog {
  // "open", "write NAME=DATA", "delete NAME", "close", in call order; besides those, the typed
  // calls "read NAME" and "set NAME=TYPE:HEX" (TYPE in decimal, HEX the data's bytes), and the
  // hive calls "load NAME FILE" and "unload NAME", and "delete key NAME" for a key deleted by
  // DeleteKeyIfEmpty.
  std::vector<std::string> calls;
  // The string values written by WriteString, by full name.
  std::map<std::string, std::string> values;
  // Values of any type (written by WriteValue or planted by a test), by full name. A name is in
  // `values` or here, never in both.
  std::map<std::string, RegValue> typed;
  // Values whose name holds a backslash (Windows Security names an exclusion by its path), by
  // key and value name: a full name cannot say where such a name begins, so they are reached
  // only by ReadValueIn, WriteValueIn and DeleteValueIn (recorded with the two joined), and
  // listed by ValueNames.
  std::map<std::pair<std::string, std::string>, RegValue> named;
  // Keys that exist though no value lies in them or below them, by full name: planted by a
  // test, or left by DeleteValue (a key stays when its last value goes, as in the registry).
  std::set<std::string> keys;
  // When set, a write of this value fails with ERROR_ACCESS_DENIED.
  std::optional<std::string> deny_write;
  // Writes, typed writes and deletions of these values fail with the given system error code;
  // reads of the values in `fail_reads` likewise, and listings of the keys named there. A
  // failing call is not recorded.
  std::map<std::string, long> fail_changes;
  std::map<std::string, long> fail_reads;

  // Hive files by path: their values by name below the hive's root ("Software\Key\Value").
  // LoadHive moves a file's values to HKEY_USERS\<name>\...; UnloadHive moves whatever lies
  // there then back into the file. A file not in this map does not exist.
  std::map<std::string, std::map<std::string, RegValue>> hive_files;
  // The keys of a hive file that hold no value ("Software\Key"), moved as its values are.
  std::map<std::string, std::set<std::string>> hive_file_keys;
  // The hives loaded now: hive name -> file. SubkeyNames("HKEY_USERS") lists them (besides the
  // keys of the values planted under HKEY_USERS, which stand for hives Windows loaded).
  std::map<std::string, std::string> hives;
  // Loading or unloading the hive of this name fails with the given system error code; so does
  // every read (of values and of names) below HKEY_USERS\<name>. A failing call is not recorded.
  std::map<std::string, long> fail_loads;
  std::map<std::string, long> fail_unloads;
  std::map<std::string, long> fail_hive_reads;
};

class RecordingRegistry : public RegistryAccess {
 public:
  explicit RecordingRegistry(RegistryLog& log) : log_(log) { log_.calls.push_back("open"); }
  ~RecordingRegistry() override { log_.calls.push_back("close"); }
  void WriteString(const std::string& name, const std::string& data) override;
  void DeleteValue(const std::string& name) override;
  std::optional<RegValue> ReadValue(const std::string& name) override;
  void WriteValue(const std::string& name, const RegValue& value) override;
  // A name without a backslash goes to the calls above; one with a backslash to `named`.
  std::optional<RegValue> ReadValueIn(const std::string& key, const std::string& name) override;
  void WriteValueIn(const std::string& key, const std::string& name,
                    const RegValue& value) override;
  void DeleteValueIn(const std::string& key, const std::string& name) override;
  // From the names of the values held: a key exists while a value lies in it or below it.
  std::vector<std::string> SubkeyNames(const std::string& key) override;
  std::vector<std::string> ValueNames(const std::string& key) override;
  // A key exists while it is in `keys` or a value lies in it or below it; the empty one is
  // taken out of `keys`. Fails as a change of the key's name in `fail_changes` does.
  bool DeleteKeyIfEmpty(const std::string& key) override;
  void LoadHive(const std::string& name, const std::string& file) override;
  void UnloadHive(const std::string& name) override;

 private:
  void MayChange(const std::string& name) const;
  void MayRead(const std::string& name) const;
  RegistryLog& log_;
};

}  // namespace qm::mem
