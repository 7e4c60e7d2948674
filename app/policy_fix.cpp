/*
 * Turns the known policy locations into plans and per-value outcomes. ReadLocations records each
 * location's value or read error. PlanFix chooses the locations a fix visits, and ApplyFix,
 * BackupEntries and PlanUndo/ApplyUndo all work from the recorded states. The states must be read
 * before ApplyFix, because BackupEntries saves their values and ApplyFix skips locations whose
 * read failed. Each write or delete failure becomes a ValueOutcome instead of stopping the loop,
 * and Refused separates access denied from other errors.
 */
#include "app/policy_fix.h"

#include <algorithm>

namespace qm {
namespace {

// The text of a string value up to its first zero.
std::u16string TextOf(const std::vector<uint8_t>& data) {
  std::u16string text;
  // Bytes are taken as little-endian UTF-16 pairs and an odd trailing byte is ignored; for
  // example, bytes 0x30 0x00 give u"0".
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

ValueOutcome Refused(const PolicyLocation* where, const RegistryError& e) {
  // Both refusal kinds keep the system's reason text.
  return {where, e.access_denied() ? Outcome::kNeedsAdmin : Outcome::kFailed, e.reason()};
}

}  // namespace

bool Disables(const RegValue& value) {
  switch (value.type) {
    case kRegSz:
    case kRegExpandSz:
    case kRegMultiSz: {
      const std::u16string text = TextOf(value.data);
      // An empty text or "0" leaves the feature alone; "1" or "00" disables it.
      return !text.empty() && text != u"0";
    }
    default:
      // Any non-zero byte counts, whatever the byte order, so a DWORD 0 (four zero bytes) and
      // empty data do not disable.
      return std::any_of(value.data.begin(), value.data.end(), [](uint8_t b) { return b != 0; });
  }
}

std::vector<LocationState> ReadLocations(RegistryAccess& registry,
                                         const std::vector<const PolicyLocation*>& where) {
  std::vector<LocationState> states;
  for (const PolicyLocation* loc : where) {
    LocationState s;
    s.where = loc;
    try {
      // On failure value stays nullopt and error is set, so disables() is false for that location.
      s.value = registry.ReadValue(loc->FullName());
    } catch (const RegistryError& e) {
      s.error = e;
    }
    states.push_back(std::move(s));
  }
  return states;
}

std::vector<const PolicyLocation*> AllLocations() {
  std::vector<const PolicyLocation*> all;
  for (const PolicyLocation& loc : PolicyLocations()) all.push_back(&loc);
  return all;
}

std::vector<const PolicyLocation*> PlanFix(const std::vector<int>& features, bool deep) {
  std::vector<const PolicyLocation*> plan;
  // Looping over 1 to 12, not over the input, gives window order and drops duplicates and
  // out-of-range numbers: {5, 2, 5} plans feature 2, then 5.
  for (int feature = 1; feature <= 12; ++feature) {
    if (std::find(features.begin(), features.end(), feature) == features.end()) continue;
    for (const PolicyLocation& loc : PolicyLocations())
      if (loc.feature == feature && loc.in_window()) plan.push_back(&loc);
    if (!deep) continue;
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
    if (s.error) {
      outcomes.push_back(Refused(loc, *s.error));
      continue;
    }
    // For window values this only chooses between kCleared and kWasNotThere, because they are
    // written and deleted either way.
    const bool was_there = s.value.has_value();
    const std::string name = loc->FullName();
    bool written = false;
    try {
      if (loc->in_window()) {
        registry.WriteString(name, "0");
        // written is set between the two calls so the catch can tell a failed write from a failed
        // delete.
        written = true;
        registry.DeleteValue(name);
      } else if (was_there) {
        registry.DeleteValue(name);
      }
      outcomes.push_back({loc, was_there ? Outcome::kCleared : Outcome::kWasNotThere, {}});
    } catch (const RegistryError& e) {
      // A refused write of a value that was not there leaves nothing behind to clear.
      if (!was_there && !written)
        outcomes.push_back({loc, Outcome::kWasNotThere, {}});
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

UndoPlan PlanUndo(const std::vector<RegFileEntry>& entries) {
  UndoPlan plan;
  for (const RegFileEntry& e : entries) {
    const PolicyLocation* loc = FindLocation(e.key, e.value);
    if (loc == nullptr) {
      // One unknown entry voids the whole plan: matched values are dropped, and outside points
      // into entries, so entries must outlive the plan.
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
      // The backed-up type and bytes go back unchanged, whatever the current value is.
      registry.WriteValue(loc->FullName(), value);
      outcomes.push_back({loc, Outcome::kRestored, {}});
    } catch (const RegistryError& e) {
      outcomes.push_back(Refused(loc, e));
    }
  }
  return outcomes;
}

bool PolicyTreeValueDisables(const std::vector<LocationState>& states) {
  return std::any_of(states.begin(), states.end(), [](const LocationState& s) {
    // Only a value that exists and disables counts, and only when UnderPolicyTree accepts its key.
    return s.disables() && UnderPolicyTree(s.where->key);
  });
}

}  // namespace qm
