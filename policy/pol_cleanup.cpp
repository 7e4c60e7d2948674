#include "policy/pol_cleanup.h"

#include <string>

#include "platform/registry.h"
#include "platform/text_util.h"
#include "policy/blockers.h"
#include "policy/locations.h"

namespace qm {

std::vector<int> PolEntryFeatures(const PolEntry& entry, PolScope scope) {
  std::string value = Utf16ToUtf8(entry.value);
  if (value.starts_with("**")) {
    constexpr std::string_view kSoft = "**soft.";
    if (AsciiLower(value.substr(0, kSoft.size())) != kSoft) return {};
    value.erase(0, kSoft.size());
  }
  const std::string root_and_key =
      std::string(scope == PolScope::kMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER") + "\\" +
      Utf16ToUtf8(entry.key);
  if (const PolicyLocation* loc = FindLocation(root_and_key, value)) return {loc->feature};
  return FeaturesBlockedBySetting(root_and_key, value, RegValue{entry.type, entry.data});
}

PolCleanup CleanRegistryPol(const std::vector<PolEntry>& entries, PolScope scope,
                            const std::vector<int>& features) {
  PolCleanup out;
  for (const PolEntry& e : entries) {
    std::vector<int> blocked = PolEntryFeatures(e, scope);
    if (SharesFeature(blocked, features))
      out.removed.push_back({e, std::move(blocked)});
    else
      out.kept.push_back(e);
  }
  return out;
}

}  // namespace qm
