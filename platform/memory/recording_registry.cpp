#include "platform/memory/recording_registry.h"

#include "platform/text_util.h"

namespace qm::mem {
namespace {

std::string Reason(long code) {
  return code == kAccessDenied ? "Access is denied." : "System error " + std::to_string(code) + ".";
}

}  // namespace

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
