/*
 * Implements the test registry over a shared RegistryLog, with string values, typed values,
 * backslash-named values and empty keys each kept in a map or set of their own; a key exists only
 * through what lies in or below it, or through `keys`. Each call first checks the log's failure
 * lists through MayRead or MayChange, which throw before anything is recorded, then appends to
 * `calls` and updates the maps. LoadHive copies a hive file's values and keys under
 * HKEY_USERS\<name>, and UnloadHive gathers everything under that root back into the file.
 */
#include "platform/memory/recording_registry.h"

#include <algorithm>

#include "platform/text_util.h"

namespace qm::mem {
namespace {

// Turns a planted system error code into the message a RegistryError carries; any code but
// kAccessDenied gets a generic text with its number.
std::string Reason(long code) {
  return code == kAccessDenied ? "Access is denied." : "System error " + std::to_string(code) + ".";
}

// Every full value name held, strings and typed values alike.
std::vector<std::string> HeldNames(const RegistryLog& log) {
  std::vector<std::string> names;
  for (const auto& [name, data] : log.values) names.push_back(name);
  for (const auto& [name, data] : log.typed) names.push_back(name);
  return names;
}

// The part of `name` below `key` ("a\b" for key "K" and name "K\a\b"); nullopt when it is not
// below it. Letters compared without regard to case, as the registry does.
std::optional<std::string> Below(const std::string& key, const std::string& name) {
  // At least one character must follow the separating backslash, so neither "K" nor "K\" counts as
  // below "K".
  if (name.size() <= key.size() + 1 || name[key.size()] != '\\') return std::nullopt;
  if (AsciiLower(name.substr(0, key.size())) != AsciiLower(key)) return std::nullopt;
  return name.substr(key.size() + 1);
}

// A key that may be deleted: neither a root nor a hive's top key below HKEY_USERS.
bool BelowTop(const std::string& key) {
  // A name without a backslash is a root; under HKEY_USERS one more level is needed:
  // "HKEY_USERS\S-1" is a top, while "HKEY_USERS\S-1\Software" and "HKEY_CURRENT_USER\Software"
  // are not.
  const size_t first = key.find('\\');
  if (first == std::string::npos) return false;
  return AsciiLower(key.substr(0, first)) != "hkey_users" ||
         key.find('\\', first + 1) != std::string::npos;
}

bool SameName(const std::string& a, const std::string& b) { return AsciiLower(a) == AsciiLower(b); }

// The held value of a name with a backslash, by key and name in any letter case.
auto FindNamed(RegistryLog& log, const std::string& key, const std::string& name) {
  return std::find_if(log.named.begin(), log.named.end(), [&](const auto& held) {
    return SameName(held.first.first, key) && SameName(held.first.second, name);
  });
}

bool Slashed(const std::string& name) { return name.find('\\') != std::string::npos; }

std::string Hex(const std::vector<uint8_t>& data) {
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : data) {
    // High nibble first, in lower case: the byte 0x4F becomes "4f".
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
}

// Keeps the first spelling seen and drops later names that differ from it only in letter case.
void AddOnce(std::vector<std::string>& names, const std::string& name) {
  for (const std::string& n : names)
    if (AsciiLower(n) == AsciiLower(name)) return;
  names.push_back(name);
}

}  // namespace

std::vector<std::string> RecordingRegistry::SubkeyNames(const std::string& key) {
  MayRead(key);
  std::vector<std::string> names;
  // Loaded hives are listed first, without the case check; names found below are then checked
  // against them by AddOnce.
  if (AsciiLower(key) == "hkey_users")
    for (const auto& [hive, file] : log_.hives) names.push_back(hive);
  for (const std::string& name : HeldNames(log_)) {
    const auto rest = Below(key, name);
    // Only a name with a further backslash below the key marks a subkey; a value lying directly in
    // the key adds nothing.
    const size_t end = rest ? rest->find('\\') : std::string::npos;
    if (end != std::string::npos) AddOnce(names, rest->substr(0, end));
  }
  // An empty key, or the key of a backslash-named value, may lie at any depth below; its first
  // part is the subkey, or all of it when it is one level down.
  for (const std::string& empty : log_.keys)
    if (const auto rest = Below(key, empty)) AddOnce(names, rest->substr(0, rest->find('\\')));
  for (const auto& [place, data] : log_.named)
    if (const auto rest = Below(key, place.first))
      AddOnce(names, rest->substr(0, rest->find('\\')));
  return names;
}

bool RecordingRegistry::DeleteKeyIfEmpty(const std::string& key) {
  // Checked first, so a failure listed for the key throws even when the key could not have been
  // deleted.
  MayChange(key);
  // Refuses, in order: roots and hive tops, a key with any value in or below it, a key not in
  // `keys` (in any letter case), and one with an empty key below it.
  if (!BelowTop(key)) return false;
  for (const std::string& name : HeldNames(log_))
    if (Below(key, name)) return false;
  for (const auto& [place, data] : log_.named)
    if (SameName(place.first, key) || Below(key, place.first)) return false;
  const auto it = std::find_if(log_.keys.begin(), log_.keys.end(), [&](const std::string& k) {
    return AsciiLower(k) == AsciiLower(key);
  });
  if (it == log_.keys.end()) return false;
  for (const std::string& other : log_.keys)
    if (Below(key, other)) return false;
  log_.calls.push_back("delete key " + key);
  log_.keys.erase(it);
  // Its parent stays, though it may now be empty.
  if (const std::string parent = key.substr(0, key.rfind('\\')); BelowTop(parent))
    log_.keys.insert(parent);
  return true;
}

std::vector<std::string> RecordingRegistry::ValueNames(const std::string& key) {
  MayRead(key);
  std::vector<std::string> names;
  for (const std::string& name : HeldNames(log_)) {
    // Only names exactly one level below are values of the key: for key K, "K\v" gives "v", while
    // "K\a\v" gives nothing.
    const auto rest = Below(key, name);
    if (rest && rest->find('\\') == std::string::npos) AddOnce(names, *rest);
  }
  // A default value's full name ends in the backslash after the key.
  for (const std::string& name : HeldNames(log_))
    if (AsciiLower(name) == AsciiLower(key + "\\")) AddOnce(names, "");
  for (const auto& [place, data] : log_.named)
    if (SameName(place.first, key)) AddOnce(names, place.second);
  return names;
}

void RecordingRegistry::MayChange(const std::string& name) const {
  // Looked up by exact name, letters included, unlike the case-blind lookups elsewhere.
  const auto it = log_.fail_changes.find(name);
  if (it != log_.fail_changes.end()) throw RegistryError(name, it->second, Reason(it->second));
}

void RecordingRegistry::MayRead(const std::string& name) const {
  if (const auto it = log_.fail_reads.find(name); it != log_.fail_reads.end())
    throw RegistryError(name, it->second, Reason(it->second));
  // Unlike fail_reads, a failing hive matches its root and everything below it, in any letter
  // case.
  for (const auto& [hive, code] : log_.fail_hive_reads) {
    const std::string root = "HKEY_USERS\\" + hive;
    if (AsciiLower(name) == AsciiLower(root) || Below(root, name))
      throw RegistryError(name, code, Reason(code));
  }
}

void RecordingRegistry::WriteString(const std::string& name, const std::string& data) {
  // deny_write is tested before fail_changes and, like it, only against the name's exact letters.
  if (log_.deny_write && *log_.deny_write == name)
    throw RegistryError(name, kAccessDenied, "Access is denied.");
  MayChange(name);
  log_.calls.push_back("write " + name + "=" + data);
  log_.values[name] = data;
  // Erasing the typed entry keeps the name in only one of the two maps.
  log_.typed.erase(name);
}

void RecordingRegistry::DeleteValue(const std::string& name) {
  MayChange(name);
  log_.calls.push_back("delete " + name);
  // Its key stays, though no value may be left in it.
  const bool held = log_.values.erase(name) + log_.typed.erase(name) > 0;
  // The key is kept only when something was deleted and the key is neither a root nor a hive top,
  // so SubkeyNames still lists it.
  if (const size_t last = name.rfind('\\'); held && last != std::string::npos)
    if (BelowTop(name.substr(0, last))) log_.keys.insert(name.substr(0, last));
}

std::optional<RegValue> RecordingRegistry::ReadValue(const std::string& name) {
  MayRead(name);
  log_.calls.push_back("read " + name);
  // A typed value is returned first; a string from WriteString comes back converted by
  // RegTextValue.
  if (const auto it = log_.typed.find(name); it != log_.typed.end()) return it->second;
  const auto it = log_.values.find(name);
  if (it == log_.values.end()) return std::nullopt;
  return RegTextValue(it->second);
}

void RecordingRegistry::WriteValue(const std::string& name, const RegValue& value) {
  MayChange(name);
  log_.calls.push_back("set " + name + "=" + std::to_string(value.type) + ":" + Hex(value.data));
  log_.typed[name] = value;
  log_.values.erase(name);
}

std::optional<RegValue> RecordingRegistry::ReadValueIn(const std::string& key,
                                                       const std::string& name) {
  // Only a name holding a backslash is looked up in `named`, by key and name in any letter case;
  // any other goes to the base class.
  if (!Slashed(name)) return RegistryAccess::ReadValueIn(key, name);
  const std::string full = FullValueName(key, name);
  MayRead(full);
  log_.calls.push_back("read " + full);
  const auto it = FindNamed(log_, key, name);
  if (it == log_.named.end()) return std::nullopt;
  return it->second;
}

void RecordingRegistry::WriteValueIn(const std::string& key, const std::string& name,
                                     const RegValue& value) {
  if (!Slashed(name)) return RegistryAccess::WriteValueIn(key, name, value);
  const std::string full = FullValueName(key, name);
  MayChange(full);
  log_.calls.push_back("set " + full + "=" + std::to_string(value.type) + ":" + Hex(value.data));
  // A name that is there keeps its letters, as in the registry.
  if (const auto it = FindNamed(log_, key, name); it != log_.named.end())
    it->second = value;
  else
    log_.named[{key, name}] = value;
}

void RecordingRegistry::DeleteValueIn(const std::string& key, const std::string& name) {
  if (!Slashed(name)) return RegistryAccess::DeleteValueIn(key, name);
  const std::string full = FullValueName(key, name);
  MayChange(full);
  log_.calls.push_back("delete " + full);
  const auto it = FindNamed(log_, key, name);
  // A missing value is still recorded as deleted but leaves `keys` alone.
  if (it == log_.named.end()) return;
  log_.named.erase(it);
  // The key stays in `keys`, so it is still listed after its last value goes, unless it is a root
  // or a hive top.
  if (BelowTop(key)) log_.keys.insert(key);
}

void RecordingRegistry::LoadHive(const std::string& name, const std::string& file) {
  const std::string root = "HKEY_USERS\\" + name;
  // Checked in this order: a planted load failure (exact name), a missing file, values already
  // under the root, a hive of the same name in any case, and the same file loaded under another
  // name.
  if (const auto it = log_.fail_loads.find(name); it != log_.fail_loads.end())
    throw RegistryError(root, it->second, Reason(it->second));
  const auto contents = log_.hive_files.find(file);
  if (contents == log_.hive_files.end())
    throw RegistryError(root, kFileNotFound, "The system cannot find the file specified.");
  for (const std::string& held : HeldNames(log_))
    if (Below(root, held)) throw RegistryError(root, 183, "A key of that name is there already.");
  for (const auto& [hive, loaded_file] : log_.hives) {
    if (AsciiLower(hive) == AsciiLower(name))
      throw RegistryError(root, 183, "A key of that name is there already.");
    if (loaded_file == file)
      throw RegistryError(root, 32, "The file is in use by another process.");
  }
  log_.calls.push_back("load " + name + " " + file);
  // Every value lands under the root as a typed value; the file's own entry in hive_files stays
  // until UnloadHive replaces it.
  for (const auto& [below, value] : contents->second) log_.typed[root + "\\" + below] = value;
  for (const std::string& below : log_.hive_file_keys[file]) log_.keys.insert(root + "\\" + below);
  log_.hives[name] = file;
}

void RecordingRegistry::UnloadHive(const std::string& name) {
  const std::string root = "HKEY_USERS\\" + name;
  if (const auto it = log_.fail_unloads.find(name); it != log_.fail_unloads.end())
    throw RegistryError(root, it->second, Reason(it->second));
  // Names compared without regard to case, as the registry does.
  const auto hive = std::find_if(log_.hives.begin(), log_.hives.end(), [&](const auto& loaded) {
    return AsciiLower(loaded.first) == AsciiLower(name);
  });
  // Hives that Windows loaded (values planted under HKEY_USERS) are not ours to unload.
  if (hive == log_.hives.end())
    throw RegistryError(root, kInvalidParameter, "No hive of that name was loaded here.");
  log_.calls.push_back("unload " + name);
  std::map<std::string, RegValue> contents;
  // Everything strictly below the root, in any letter case, is gathered; strings become typed
  // values, and values in `named` stay where they are.
  for (auto it = log_.typed.begin(); it != log_.typed.end();) {
    if (const auto below = Below(root, it->first)) {
      contents[*below] = it->second;
      it = log_.typed.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = log_.values.begin(); it != log_.values.end();) {
    if (const auto below = Below(root, it->first)) {
      contents[*below] = RegTextValue(it->second);
      it = log_.values.erase(it);
    } else {
      ++it;
    }
  }
  std::set<std::string> empty_keys;
  for (auto it = log_.keys.begin(); it != log_.keys.end();) {
    if (const auto below = Below(root, *it)) {
      empty_keys.insert(*below);
      it = log_.keys.erase(it);
    } else {
      ++it;
    }
  }
  // The file's contents are replaced, not merged, so values deleted while it was loaded are gone
  // from it; hive->second is used before the erase that ends the iterator.
  log_.hive_files[hive->second] = std::move(contents);
  log_.hive_file_keys[hive->second] = std::move(empty_keys);
  log_.hives.erase(hive);
}

}  // namespace qm::mem
