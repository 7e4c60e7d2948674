#include "policy/undo.h"

namespace qm {

UndoPlan PlanUndo(const std::vector<RegFileEntry>& entries) {
  UndoPlan plan;
  for (const RegFileEntry& e : entries) {
    const PolicyLocation* loc = FindLocation(e.key, e.value);
    if (loc == nullptr) {
      plan.values.clear();
      plan.outside = &e;
      return plan;
    }
    plan.values.push_back({loc, e.data});
  }
  return plan;
}

std::vector<ValueOutcome> ApplyUndo(RegistryAccess& registry, const UndoPlan& plan) {
  std::vector<ValueOutcome> outcomes;
  for (const auto& [loc, value] : plan.values) {
    try {
      registry.WriteValue(loc->FullName(), value);
      outcomes.push_back({loc, Outcome::kRestored, {}});
    } catch (const RegistryError& e) {
      outcomes.push_back(Refused(loc, e));
    }
  }
  return outcomes;
}

}  // namespace qm
