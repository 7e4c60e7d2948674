#include "policy/verdict.h"

#include <algorithm>

namespace qm {

Verdict VerdictOf(const RegValue& value) {
  if (value.type != kRegDword || value.data.size() != 4) return Verdict::kUnusual;
  const bool zero =
      std::all_of(value.data.begin(), value.data.end(), [](uint8_t b) { return b == 0; });
  return zero ? Verdict::kClear : Verdict::kDisables;
}

std::vector<LocationState> ReadLocations(RegistryAccess& registry,
                                         const std::vector<const PolicyLocation*>& where) {
  std::vector<LocationState> states;
  for (const PolicyLocation* loc : where) {
    LocationState s;
    s.where = loc;
    try {
      s.value = registry.ReadValue(loc->FullName());
    } catch (const RegistryError& e) {
      s.error = e;
    }
    states.push_back(std::move(s));
  }
  return states;
}

bool PolicyTreeValueDisables(const std::vector<LocationState>& states) {
  return std::any_of(states.begin(), states.end(), [](const LocationState& s) {
    return s.blocks() && UnderPolicyTree(s.where->key);
  });
}

}  // namespace qm
