/*
 * Plans, previews, backs up and makes the clearing of policy values by feature. PlanFix picks the
 * locations, and the states read for them go to PlannedOutcome for a preview, to BackupEntries
 * before a change and to ApplyFix for the change. A refused registry call becomes that location's
 * outcome, and the loop goes on to the next one. A group's value is changed only when it blocks,
 * and then to Windows' value where one is known.
 */
#include "policy/fix.h"

#include <algorithm>

namespace qm {

bool IsFailure(Outcome o) {
  return o == Outcome::kNeedsAdmin || o == Outcome::kDenied || o == Outcome::kFailed;
}

// An access-denied error becomes kNeedsAdmin and any other error becomes kFailed, with the
// system's reason kept.
ValueOutcome Refused(const PolicyLocation* where, const RegistryError& e) {
  return {where,
          e.access_denied() ? Outcome::kNeedsAdmin : Outcome::kFailed,
          e.reason(),
          std::nullopt,
          {}};
}

namespace {

// A group's value: only what blocks is changed, to Windows' own value where it has one.
Outcome GroupChange(RegistryAccess& registry, const LocationState& s) {
  if (!s.value) return Outcome::kWasNotThere;
  if (!s.blocks()) return Outcome::kLeft;
  if (s.windows) {
    registry.WriteValue(s.where->FullName(), *s.windows);
    return Outcome::kWrittenBack;
  }
  registry.DeleteValue(s.where->FullName());
  return Outcome::kCleared;
}

}  // namespace

// Mirrors ApplyFix without writing. A value outside a group counts as cleared whether or not it
// blocks, but a group's value that does not block is left.
Outcome PlannedOutcome(const LocationState& s) {
  if (!s.value) return Outcome::kWasNotThere;
  if (!s.where->in_group()) return Outcome::kWouldClear;
  if (!s.blocks()) return Outcome::kLeft;
  return s.windows ? Outcome::kWouldWriteBack : Outcome::kWouldClear;
}

// Results come grouped by feature in ascending number, whatever order or duplicates `features`
// has, with each feature's in-window locations first. For example, {3,1} yields feature 1's
// locations and then feature 3's.
std::vector<const PolicyLocation*> PlanFix(const std::vector<int>& features, bool deep) {
  std::vector<const PolicyLocation*> plan;
  for (int feature = 1; feature <= kLastFeature; ++feature) {
    if (std::find(features.begin(), features.end(), feature) == features.end()) continue;
    for (const PolicyLocation& loc : PolicyLocations())
      if (loc.feature == feature && loc.in_window()) plan.push_back(&loc);
    // Features above kFeatureCount always get their other locations too; the others get them only
    // with `deep`.
    if (!deep && feature <= kFeatureCount) continue;
    for (const PolicyLocation& loc : PolicyLocations())
      if (loc.feature == feature && !loc.in_window()) plan.push_back(&loc);
  }
  return plan;
}

std::vector<ValueOutcome> ApplyFix(RegistryAccess& registry,
                                   const std::vector<LocationState>& before) {
  std::vector<ValueOutcome> outcomes;
  for (const LocationState& s : before) {
    const PolicyLocation* loc = s.where;
    // A failed read is reported as refused, and the registry is not touched.
    if (s.error) {
      outcomes.push_back(Refused(loc, *s.error));
      continue;
    }
    const bool was_there = s.value.has_value();
    const std::string name = loc->FullName();
    bool written = false;
    try {
      if (loc->in_group()) {
        outcomes.push_back({loc, GroupChange(registry, s), {}, {}, {}});
        continue;
      }
      if (loc->in_window()) {
        // An in-window value gets "0" written before the delete, even when it was absent;
        // `written` tells the catch below that the write went through.
        registry.WriteString(name, "0");
        written = true;
        registry.DeleteValue(name);
      } else if (was_there) {
        registry.DeleteValue(name);
      }
      outcomes.push_back({loc, was_there ? Outcome::kCleared : Outcome::kWasNotThere, {}, {}, {}});
    } catch (const RegistryError& e) {
      // A refused write of a value that was not there leaves nothing behind to clear.
      if (!was_there && !written)
        outcomes.push_back({loc, Outcome::kWasNotThere, {}, {}, {}});
      else
        outcomes.push_back(Refused(loc, e));
    }
  }
  return outcomes;
}

std::vector<RegFileEntry> BackupEntries(const std::vector<LocationState>& before) {
  std::vector<RegFileEntry> entries;
  for (const LocationState& s : before)
    if (s.value) entries.push_back({s.where->root + "\\" + s.where->key, s.where->value, *s.value});
  return entries;
}

}  // namespace qm
