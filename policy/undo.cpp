#include "policy/undo.h"

#include <string>

#include "policy/blockers.h"

namespace qm {
namespace {

std::string Described(const RegValue& v) {
  return "type " + std::to_string(v.type) + ", " + std::to_string(v.data.size()) + " bytes";
}

}  // namespace

bool UndoableType(uint32_t type) {
  return type <= kRegDwordBigEndian || type == kRegMultiSz || type == kRegQword;
}

bool Undoable(const RegValue& value) {
  return UndoableType(value.type) && value.data.size() <= kMaxUndoBytes;
}

UndoPlan PlanUndo(const std::vector<RegFileEntry>& entries) {
  UndoPlan plan;
  for (const RegFileEntry& e : entries) {
    const PolicyLocation* loc = FindLocation(e.key, e.value);
    const bool other = loc == nullptr && BlockerLocationKind(e.key, e.value).has_value();
    if (loc == nullptr && !other) {
      plan.values.clear();
      plan.others.clear();
      plan.outside = &e;
      return plan;
    }
    if (!Undoable(e.data)) {
      plan.values.clear();
      plan.others.clear();
      plan.unsupported = &e;
      return plan;
    }
    if (other)
      plan.others.push_back(e);
    else
      plan.values.push_back({loc, e.data});
  }
  return plan;
}

namespace {

// Writes one value (by its key and name, which may hold backslashes) back and reads it again;
// `where` (or the two joined, when it is null) names it.
ValueOutcome Restore(RegistryAccess& registry, const PolicyLocation* where, const std::string& key,
                     const std::string& name, const RegValue& value) {
  const std::string other_name = where == nullptr ? FullValueName(key, name) : std::string();
  try {
    const std::optional<RegValue> before = registry.ReadValueIn(key, name);
    registry.WriteValueIn(key, name, value);
    // What lands may differ from what was asked (a system that adds a terminator to a
    // string): only what is really stored counts as restored.
    const std::optional<RegValue> after = registry.ReadValueIn(key, name);
    if (after != value)
      return {where, Outcome::kFailed,
              "stored as " + (after ? Described(*after) : "nothing") + " instead of " +
                  Described(value),
              std::nullopt, other_name};
    if (before && *before != value) return {where, Outcome::kReplaced, {}, before, other_name};
    return {where, Outcome::kRestored, {}, before, other_name};
  } catch (const RegistryError& e) {
    ValueOutcome refused = Refused(where, e);
    refused.name = other_name;
    return refused;
  }
}

}  // namespace

std::vector<ValueOutcome> ApplyUndo(RegistryAccess& registry, const UndoPlan& plan) {
  std::vector<ValueOutcome> outcomes;
  for (const auto& [loc, value] : plan.values)
    outcomes.push_back(Restore(registry, loc, loc->root + "\\" + loc->key, loc->value, value));
  for (const RegFileEntry& e : plan.others)
    outcomes.push_back(Restore(registry, nullptr, e.key, e.value, e.data));
  return outcomes;
}

}  // namespace qm
