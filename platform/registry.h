// Registry access as the recovery action needs it: write a string value, creating missing
// keys, and delete a value, each by its full name ("HKEY_CURRENT_USER\...\Value").
#pragma once
#include <memory>
#include <stdexcept>
#include <string>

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
  const std::string& reason() const { return reason_; }

 private:
  std::string value_name_;
  long code_;
  std::string reason_;
};

constexpr long kAccessDenied = 5;

// One session of registry access; created before the first call and released after the last.
class RegistryAccess {
 public:
  virtual ~RegistryAccess() = default;
  // Writes `data` as a REG_SZ value, creating the keys of the path that do not exist.
  virtual void WriteString(const std::string& full_value_name, const std::string& data) = 0;
  // Deletes the value; its key stays. A value that does not exist is not an error.
  virtual void DeleteValue(const std::string& full_value_name) = 0;
};

// Splits "ROOT\key\path\Value" at its first and last backslash. False when it has fewer than
// two backslashes.
bool SplitValueName(const std::string& full, std::string* root, std::string* key,
                    std::string* value);

}  // namespace qm
