/*
 * Gives RegistryAccess's optional calls a default body that throws kNotSupported, so a back end
 * overrides only the calls it serves. The ...In calls reach values through the full-name calls and
 * refuse value names holding a backslash. The helpers turn UTF-8 text into the registry's UTF-16LE
 * bytes and back, and join or split full value names.
 */
#include "platform/registry.h"

#include "platform/text_util.h"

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

bool RegistryAccess::DeleteKeyIfEmpty(const std::string& full_key_name) {
  throw RegistryError(full_key_name, kNotSupported, "Deleting keys is not supported here.");
}

void RegistryAccess::LoadHive(const std::string& name, const std::string&) {
  // The error names the key the hive would have been loaded as, "HKEY_USERS\<name>", as the header
  // promises for LoadHive and UnloadHive.
  throw RegistryError("HKEY_USERS\\" + name, kNotSupported, "Loading hives is not supported here.");
}

void RegistryAccess::UnloadHive(const std::string& name) {
  throw RegistryError("HKEY_USERS\\" + name, kNotSupported,
                      "Unloading hives is not supported here.");
}

namespace {

// A value of a name with a backslash, asked of a back end that reaches values by full name.
RegistryError SlashedName(const std::string& key, const std::string& value) {
  // Returns the error rather than throwing it, so each caller below throws it itself.
  return RegistryError(FullValueName(key, value), kNotSupported,
                       "A value whose name holds a backslash cannot be reached here.");
}

}  // namespace

std::optional<RegValue> RegistryAccess::ReadValueIn(const std::string& full_key_name,
                                                    const std::string& value_name) {
  // A backslash would move the split: key "HKCU\X\Paths" with value "C:\dir" joins to
  // "HKCU\X\Paths\C:\dir", which reads as key "...\Paths\C:" and value "dir".
  if (value_name.find('\\') != std::string::npos) throw SlashedName(full_key_name, value_name);
  return ReadValue(FullValueName(full_key_name, value_name));
}

void RegistryAccess::WriteValueIn(const std::string& full_key_name, const std::string& value_name,
                                  const RegValue& value) {
  if (value_name.find('\\') != std::string::npos) throw SlashedName(full_key_name, value_name);
  WriteValue(FullValueName(full_key_name, value_name), value);
}

void RegistryAccess::DeleteValueIn(const std::string& full_key_name,
                                   const std::string& value_name) {
  if (value_name.find('\\') != std::string::npos) throw SlashedName(full_key_name, value_name);
  DeleteValue(FullValueName(full_key_name, value_name));
}

std::string FullValueName(const std::string& full_key_name, const std::string& value_name) {
  // An empty value name gives a trailing backslash, which names the key's default value.
  return full_key_name + "\\" + value_name;
}

std::string RegDataText(const std::vector<uint8_t>& data) {
  std::u16string text;
  // Reads little-endian byte pairs: bytes 0x41 0x00 give 'A'. The i + 1 bound drops a last odd
  // byte.
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    // Stops at the first zero, so the terminator and the later strings of a REG_MULTI_SZ are left
    // out.
    if (c == 0) break;
    text.push_back(c);
  }
  return Utf16ToUtf8(text);
}

RegValue RegTextValue(const std::string& utf8, uint32_t type) {
  RegValue v{type, {}};
  for (char16_t c : Utf8ToUtf16(utf8)) {
    v.data.push_back(static_cast<uint8_t>(c & 0xFF));
    v.data.push_back(static_cast<uint8_t>(c >> 8));
  }
  // Two zero bytes are the UTF-16 terminator, so the text "" becomes the data {0, 0}.
  v.data.push_back(0);
  v.data.push_back(0);
  return v;
}

bool SplitValueName(const std::string& full, std::string* root, std::string* key,
                    std::string* value) {
  const size_t first = full.find('\\');
  const size_t last = full.rfind('\\');
  // "HKCU\A\B\V" gives root "HKCU", key "A\B" and value "V". With a single backslash, first and
  // last are equal.
  if (first == std::string::npos || last == first) return false;
  *root = full.substr(0, first);
  *key = full.substr(first + 1, last - first - 1);
  *value = full.substr(last + 1);
  // The outputs are already written when this returns false, as it does for "HKCU\\V", whose key
  // is empty.
  return !root->empty() && !key->empty();
}

}  // namespace qm
