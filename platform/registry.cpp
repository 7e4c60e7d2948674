#include "platform/registry.h"

namespace qm {

// Backends that serve only the recovery action need not read or write typed values.
std::optional<RegValue> RegistryAccess::ReadValue(const std::string& full_value_name) {
  throw RegistryError(full_value_name, kNotSupported, "Reading values is not supported here.");
}

void RegistryAccess::WriteValue(const std::string& full_value_name, const RegValue&) {
  throw RegistryError(full_value_name, kNotSupported,
                      "Writing typed values is not supported here.");
}

std::vector<std::string> RegistryAccess::SubkeyNames(const std::string& full_key_name) {
  throw RegistryError(full_key_name, kNotSupported, "Listing keys is not supported here.");
}

std::vector<std::string> RegistryAccess::ValueNames(const std::string& full_key_name) {
  throw RegistryError(full_key_name, kNotSupported, "Listing values is not supported here.");
}

bool SplitValueName(const std::string& full, std::string* root, std::string* key,
                    std::string* value) {
  const size_t first = full.find('\\');
  const size_t last = full.rfind('\\');
  if (first == std::string::npos || last == first) return false;
  *root = full.substr(0, first);
  *key = full.substr(first + 1, last - first - 1);
  *value = full.substr(last + 1);
  return !root->empty() && !key->empty();
}

}  // namespace qm
