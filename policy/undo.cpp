#include "policy/undo.h"

#include <string>

namespace qm {
namespace {

std::string Described(const RegValue& v) {
  return "type " + std::to_string(v.type) + ", " + std::to_string(v.data.size()) + " bytes";
}

}  // namespace

bool UndoableType(uint32_t type) {
  return type <= kRegDwordBigEndian || type == kRegMultiSz || type == kRegQword;
}

UndoPlan PlanUndo(const std::vector<RegFileEntry>& entries) {
  UndoPlan plan;
  for (const RegFileEntry& e : entries) {
    const PolicyLocation* loc = FindLocation(e.key, e.value);
    if (loc == nullptr) {
      plan.values.clear();
      plan.outside = &e;
      return plan;
    }
    if (!UndoableType(e.data.type) || e.data.data.size() > kMaxUndoBytes) {
      plan.values.clear();
      plan.unsupported = &e;
      return plan;
    }
    plan.values.push_back({loc, e.data});
  }
  return plan;
}

std::vector<ValueOutcome> ApplyUndo(RegistryAccess& registry, const UndoPlan& plan) {
  std::vector<ValueOutcome> outcomes;
  for (const auto& [loc, value] : plan.values) {
    const std::string name = loc->FullName();
    try {
      const std::optional<RegValue> before = registry.ReadValue(name);
      registry.WriteValue(name, value);
      // What lands may differ from what was asked (a system that adds a terminator to a
      // string): only what is really stored counts as restored.
      const std::optional<RegValue> after = registry.ReadValue(name);
      if (after != value) {
        outcomes.push_back({loc, Outcome::kFailed,
                            "stored as " + (after ? Described(*after) : "nothing") +
                                " instead of " + Described(value),
                            std::nullopt});
      } else if (before && *before != value) {
        outcomes.push_back({loc, Outcome::kReplaced, {}, before});
      } else {
        outcomes.push_back({loc, Outcome::kRestored, {}, before});
      }
    } catch (const RegistryError& e) {
      outcomes.push_back(Refused(loc, e));
    }
  }
  return outcomes;
}

}  // namespace qm
