// Registry access by full value name ("HKEY_CURRENT_USER\...\Value"; a name that ends in a
// backslash is the key's default value): what the recovery action needs (write a string value,
// creating missing keys; delete a value), and what the console tool needs besides (read a
// value's type and bytes, write a value of any type, list a key's subkeys and values), and what
// reaching another user's registry needs (load a hive file under HKEY_USERS, unload it, delete a
// key that a fix left empty).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm {

// A registry call failed. Carries the full value name and the system's reason.
class RegistryError : public std::runtime_error {
 public:
  RegistryError(std::string value_name, long code, std::string reason)
      : std::runtime_error(value_name + ": " + reason),
        value_name_(std::move(value_name)),
        code_(code),
        reason_(std::move(reason)) {}
  const std::string& value_name() const { return value_name_; }
  long code() const { return code_; }  // the system's error code (ERROR_ACCESS_DENIED is 5)
  bool access_denied() const;
  const std::string& reason() const { return reason_; }

 private:
  std::string value_name_;
  long code_;
  std::string reason_;
};

constexpr long kFileNotFound = 2;
constexpr long kPathNotFound = 3;
constexpr long kAccessDenied = 5;
constexpr long kNotSupported = 50;
constexpr long kInvalidParameter = 87;

inline bool RegistryError::access_denied() const { return code_ == kAccessDenied; }

// Value types as the registry numbers them.
enum RegType : uint32_t {
  kRegNone = 0,
  kRegSz = 1,
  kRegExpandSz = 2,
  kRegBinary = 3,
  kRegDword = 4,
  kRegDwordBigEndian = 5,
  kRegLink = 6,
  kRegMultiSz = 7,
  kRegQword = 11,
};

// A value's type and its data exactly as stored (strings are UTF-16LE with their terminator).
struct RegValue {
  uint32_t type = kRegNone;
  std::vector<uint8_t> data;
  bool operator==(const RegValue&) const = default;
};

// One session of registry access; created before the first call and released after the last.
class RegistryAccess {
 public:
  virtual ~RegistryAccess() = default;
  // Writes `data` as a REG_SZ value, creating the keys of the path that do not exist.
  virtual void WriteString(const std::string& full_value_name, const std::string& data) = 0;
  // Deletes the value; its key stays. A value that does not exist is not an error.
  virtual void DeleteValue(const std::string& full_value_name) = 0;
  // The value's type and data; nullopt when the value (or its key) does not exist. Any other
  // failure throws RegistryError.
  virtual std::optional<RegValue> ReadValue(const std::string& full_value_name);
  // Writes the value with exactly this type and data, creating missing keys.
  virtual void WriteValue(const std::string& full_value_name, const RegValue& value);
  // The names of a key's subkeys and of its values ("ROOT\key\path", no trailing backslash;
  // the default value's name is empty), in the registry's order; empty when the key does not
  // exist. Any other failure throws RegistryError.
  virtual std::vector<std::string> SubkeyNames(const std::string& full_key_name);
  virtual std::vector<std::string> ValueNames(const std::string& full_key_name);
  // Deletes the key ("ROOT\key\path") when it holds neither a value nor a subkey: true when it
  // was deleted, false when something is in it or it is not there. A root, or a hive's own top
  // key, is never deleted. Any other failure throws RegistryError.
  virtual bool DeleteKeyIfEmpty(const std::string& full_key_name);
  // ReadValue, WriteValue and DeleteValue by a key ("ROOT\key\path") and the name of a value
  // in it ("" for the default value). A value's name may hold backslashes (Windows Security
  // names an exclusion by the path it excludes: value "C:\dir" in its Paths key), which a full
  // name cannot carry: its last backslash would be taken for the one after the key. Back ends
  // that reach values only by full name do the plain names through those calls and refuse the
  // others with kNotSupported.
  virtual std::optional<RegValue> ReadValueIn(const std::string& full_key_name,
                                              const std::string& value_name);
  virtual void WriteValueIn(const std::string& full_key_name, const std::string& value_name,
                            const RegValue& value);
  virtual void DeleteValueIn(const std::string& full_key_name, const std::string& value_name);
  // Loads a hive file (a user's NTUSER.DAT) as the key HKEY_USERS\<name>, until UnloadHive.
  // `name` is one key name, without backslashes. A file that does not exist is an error: it is
  // never created. Failures throw RegistryError naming "HKEY_USERS\<name>".
  virtual void LoadHive(const std::string& name, const std::string& file);
  // Unloads HKEY_USERS\<name>; its changes stay in its file. Failures throw RegistryError, and
  // the hive then stays loaded.
  virtual void UnloadHive(const std::string& name);
};

// The text of a string value's data (REG_SZ, REG_EXPAND_SZ; the first string of a
// REG_MULTI_SZ): UTF-16LE up to its first zero, as UTF-8; a last odd byte is ignored.
std::string RegDataText(const std::vector<uint8_t>& data);
// A value of this type holding this text as the registry keeps it: UTF-16LE with its
// terminating zero.
RegValue RegTextValue(const std::string& utf8, uint32_t type = kRegSz);

// "ROOT\key\path" and a value's name in it, joined as a full value name. Only for display and
// for names without a backslash: see ReadValueIn.
std::string FullValueName(const std::string& full_key_name, const std::string& value_name);

// Splits "ROOT\key\path\Value" at its first and last backslash. False when it has fewer than
// two backslashes.
bool SplitValueName(const std::string& full, std::string* root, std::string* key,
                    std::string* value);

}  // namespace qm
