// A registry for tests: records every call and can be told to fail at a given value.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace qm::mem {

struct RegistryLog {
  // "open", "write NAME=DATA", "delete NAME", "close", in call order.
  std::vector<std::string> calls;
  // The values currently present, by full name.
  std::map<std::string, std::string> values;
  // When set, a write of this value fails with ERROR_ACCESS_DENIED.
  std::optional<std::string> deny_write;
};

class RecordingRegistry : public RegistryAccess {
 public:
  explicit RecordingRegistry(RegistryLog& log) : log_(log) { log_.calls.push_back("open"); }
  ~RecordingRegistry() override { log_.calls.push_back("close"); }
  void WriteString(const std::string& name, const std::string& data) override;
  void DeleteValue(const std::string& name) override;

 private:
  RegistryLog& log_;
};

}  // namespace qm::mem
