#include "platform/memory/recording_registry.h"

#include "platform/text_util.h"

namespace qm::mem {
namespace {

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
  if (name.size() <= key.size() + 1 || name[key.size()] != '\\') return std::nullopt;
  if (AsciiLower(name.substr(0, key.size())) != AsciiLower(key)) return std::nullopt;
  return name.substr(key.size() + 1);
}

void AddOnce(std::vector<std::string>& names, const std::string& name) {
  for (const std::string& n : names)
    if (AsciiLower(n) == AsciiLower(name)) return;
  names.push_back(name);
}

}  // namespace

std::vector<std::string> RecordingRegistry::SubkeyNames(const std::string& key) {
  std::vector<std::string> names;
  for (const std::string& name : HeldNames(log_)) {
    const auto rest = Below(key, name);
    const size_t end = rest ? rest->find('\\') : std::string::npos;
    if (end != std::string::npos) AddOnce(names, rest->substr(0, end));
  }
  return names;
}

std::vector<std::string> RecordingRegistry::ValueNames(const std::string& key) {
  std::vector<std::string> names;
  for (const std::string& name : HeldNames(log_)) {
    const auto rest = Below(key, name);
    if (rest && rest->find('\\') == std::string::npos) AddOnce(names, *rest);
  }
  // A default value's full name ends in the backslash after the key.
  for (const std::string& name : HeldNames(log_))
    if (AsciiLower(name) == AsciiLower(key + "\\")) AddOnce(names, "");
  return names;
}

void RecordingRegistry::MayChange(const std::string& name) const {
  const auto it = log_.fail_changes.find(name);
  if (it != log_.fail_changes.end()) throw RegistryError(name, it->second, Reason(it->second));
}

void RecordingRegistry::WriteString(const std::string& name, const std::string& data) {
  if (log_.deny_write && *log_.deny_write == name)
    throw RegistryError(name, kAccessDenied, "Access is denied.");
  MayChange(name);
  log_.calls.push_back("write " + name + "=" + data);
  log_.values[name] = data;
  log_.typed.erase(name);
}

void RecordingRegistry::DeleteValue(const std::string& name) {
  MayChange(name);
  log_.calls.push_back("delete " + name);
  log_.values.erase(name);
  log_.typed.erase(name);
}

std::optional<RegValue> RecordingRegistry::ReadValue(const std::string& name) {
  const auto failing = log_.fail_reads.find(name);
  if (failing != log_.fail_reads.end())
    throw RegistryError(name, failing->second, Reason(failing->second));
  log_.calls.push_back("read " + name);
  if (const auto it = log_.typed.find(name); it != log_.typed.end()) return it->second;
  const auto it = log_.values.find(name);
  if (it == log_.values.end()) return std::nullopt;
  // As the registry keeps a string: UTF-16LE with its terminating zero.
  RegValue v{kRegSz, {}};
  for (char16_t c : Utf8ToUtf16(it->second)) {
    v.data.push_back(static_cast<uint8_t>(c & 0xFF));
    v.data.push_back(static_cast<uint8_t>(c >> 8));
  }
  v.data.push_back(0);
  v.data.push_back(0);
  return v;
}

void RecordingRegistry::WriteValue(const std::string& name, const RegValue& value) {
  MayChange(name);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : value.data) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  log_.calls.push_back("set " + name + "=" + std::to_string(value.type) + ":" + hex);
  log_.typed[name] = value;
  log_.values.erase(name);
}

}  // namespace qm::mem
