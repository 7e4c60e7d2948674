// Registry access over the hive files of an offline Windows, through hivex: quillmar-cli on a
// Linux rescue disk reads and clears policy values in the SOFTWARE hive and in users'
// NTUSER.DAT files of a mounted Windows partition.
//
//   HKEY_LOCAL_MACHINE\SOFTWARE\...   the SOFTWARE hive (SetSoftwareHive)
//   HKEY_USERS\<SID>\...              that user's NTUSER.DAT (AddUserHive)
//   HKEY_CURRENT_USER\...             HKEY_USERS\<SID> once MapCurrentUser(SID) says whose
//
// Any other key is a RegistryError with code kNotSupported whose reason says what is reachable.
// Key and value names are matched without regard to case, as Windows does; a name that is
// written keeps the case of the key or value that is already there.
//
// A hive is opened at its first use, once: a hive whose problem refused it (see CheckHiveFile,
// a RegistryError with that problem's code and message) refuses every later call the same way.
// It is read where it lies (HiveReader: only the cells a look-up passes through), and taken into
// hivex's copy in memory at its first change. Changes stay there until Commit(), which writes
// each changed hive (and no other) safely, to a new copy beside it, flushed and read back, then
// renamed over the hive, so that a crash or a pulled plug leaves the old hive whole; the copy in
// memory then goes. Changes not committed are dropped with the object.
// Not for use from more than one thread at a time.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/hive/hive_errors.h"
#include "platform/registry.h"

namespace qm::hive {

struct HiveProblem;

struct HiveOptions {
  // Opens hives that Windows did not finish writing (kHiveNotClean), at the risk of losing the
  // changes Windows had not yet put in them. Damaged hives are refused all the same.
  bool force = false;
  // For tests: called during Commit() with the hive's path and its new copy's, after the copy is
  // written, flushed and read back and before it replaces the hive: a test ends the process
  // here to see that an interrupted commit leaves the hive as it was.
  std::function<void(const std::string& hive, const std::string& new_copy)> before_replace;
};

class HiveRegistry : public RegistryAccess {
 public:
  explicit HiveRegistry(HiveOptions options = {});
  ~HiveRegistry() override;
  HiveRegistry(const HiveRegistry&) = delete;
  HiveRegistry& operator=(const HiveRegistry&) = delete;

  // Where HKEY_LOCAL_MACHINE\SOFTWARE is (OfflineWindows::software_hive). The file is not
  // touched until a value under it is used.
  void SetSoftwareHive(const std::string& path);
  // Where HKEY_USERS\<sid> is: that user's NTUSER.DAT (e.g. from the profile's
  // ProfileImagePath, through MapWindowsPath).
  // A hive given again takes the place of the first, unless that one was used already
  // (std::logic_error).
  void AddUserHive(const std::string& sid, const std::string& path);
  // Makes HKEY_CURRENT_USER stand for HKEY_USERS\<sid>.
  void MapCurrentUser(const std::string& sid);

  // Opens every hive given, now: the RegistryError of each that is refused (its value_name() is
  // the hive's key, e.g. "HKEY_USERS\S-1-5-21-...-1001"); empty when all opened. A front end
  // calls this before it plans anything, to report every refusal at once.
  std::vector<RegistryError> OpenAll();
  // Why the hive of this key ("HKEY_USERS\<name>") was refused, in parts; nullptr when it was
  // not (or not yet tried).
  const HiveProblem* RefusalOf(const std::string& hive_key) const;

  // RegistryAccess. Names are full ("HKEY_LOCAL_MACHINE\SOFTWARE\Policies\...\Value"; ending
  // in a backslash: the key's default value). Errors: kBadName, kNotSupported, or the refusal
  // of the hive (kHiveCannotOpen, kHiveDamaged, kHiveNotClean); kHiveDamaged too when hivex
  // cannot read a part of an opened hive, and kHiveCannotWrite when it cannot make a change
  // (in memory: the file is not touched before Commit).
  void WriteString(const std::string& full_value_name, const std::string& data) override;
  void DeleteValue(const std::string& full_value_name) override;
  std::optional<RegValue> ReadValue(const std::string& full_value_name) override;
  void WriteValue(const std::string& full_value_name, const RegValue& value) override;
  // A value's name may hold backslashes here (an exclusion's path).
  std::optional<RegValue> ReadValueIn(const std::string& full_key_name,
                                      const std::string& value_name) override;
  void WriteValueIn(const std::string& full_key_name, const std::string& value_name,
                    const RegValue& value) override;
  void DeleteValueIn(const std::string& full_key_name, const std::string& value_name) override;
  std::vector<std::string> SubkeyNames(const std::string& full_key_name) override;
  std::vector<std::string> ValueNames(const std::string& full_key_name) override;
  // A hive's root key is never deleted.
  bool DeleteKeyIfEmpty(const std::string& full_key_name) override;

  // True when a hive has changes that Commit() would write.
  bool HasChanges() const;
  // Writes every changed hive, one after another in the order they were given. Throws at the
  // first that fails, a RegistryError whose value_name() is the hive's key: kHiveWriteProtected
  // (the partition or folder cannot be written; WhyNotWritable's message) or kHiveCannotWrite
  // (the system's reason). That hive keeps its old bytes on disk and its changes in memory, so
  // Commit() may be called again; hives before it are written, hives after it not yet.
  void Commit();
  // The same, but a hive that fails does not stop the others: every changed hive is tried, and
  // the RegistryError of each that could not be written is returned (empty when all were). A
  // hive that failed here is not tried again by a later CommitEach (Commit tries it).
  // A hive written gives up its copy in memory: it is read from its new file from then on.
  std::vector<RegistryError> CommitEach();

  // The hive files opened so far that Windows had not closed cleanly, which only `force` let
  // in: what is read from them may lack what Windows had not yet written.
  std::vector<std::string> ForcedOpen() const;

 private:
  struct Hive;
  struct Place;
  void AddHive(std::vector<std::string> key, const std::string& path);
  // The hive of a key and the path below its root; errors name `full_name`.
  Place Locate(const std::string& full_name, const std::string& key_name);
  // Opens the hive at its first use, to be read where it lies; a refusal is thrown again at
  // every later use.
  void Open(Hive& hive, const std::string& full_name);
  // Takes the hive into hivex's copy in memory before its first change (once: a refusal is
  // thrown again).
  void Writable(Hive& hive, const std::string& full_name);
  // Locate, then Open.
  Place Reach(const std::string& full_name, const std::string& key_name);
  // A full value name split at its last backslash: its key's name, and the value's name ("" for
  // the default value).
  static void SplitValue(const std::string& full_name, std::string* key_name,
                         std::string* value_name);
  std::vector<std::string> Names(const std::string& full_key_name, bool subkeys);
  void CommitHive(Hive& hive);

  HiveOptions options_;
  std::vector<std::unique_ptr<Hive>> hives_;
  std::vector<std::string> forced_open_;
  std::optional<std::string> current_user_;
};

}  // namespace qm::hive
