#include "platform/memory/recording_registry.h"

namespace qm::mem {

void RecordingRegistry::WriteString(const std::string& name, const std::string& data) {
  if (log_.deny_write && *log_.deny_write == name)
    throw RegistryError(name, kAccessDenied, "Access is denied.");
  log_.calls.push_back("write " + name + "=" + data);
  log_.values[name] = data;
}

void RecordingRegistry::DeleteValue(const std::string& name) {
  log_.calls.push_back("delete " + name);
  log_.values.erase(name);
}

}  // namespace qm::mem
