/*
 * Resolves each Registry.pol entry to the value it would write under its file's root, then asks
 * the known-location table or the blocker checks what that value blocks. PlaceOf is the shared
 * first step of every function here, so a marker entry blocks nothing. CleanRegistryPol sorts the
 * entries into kept and removed, and both lists keep file order.
 */
#include "policy/pol_cleanup.h"

#include <optional>
#include <string>

#include "platform/registry.h"
#include "platform/text_util.h"
#include "policy/blockers.h"
#include "policy/locations.h"
#include "policy/verdict.h"

namespace qm {

namespace {

// The place an entry's setting writes: "ROOT\key" and the value's name; nullopt for a marker.
struct Place {
  std::string root_and_key;
  std::string value;
};

std::optional<Place> PlaceOf(const PolEntry& entry, PolScope scope) {
  std::string value = Utf16ToUtf8(entry.value);
  // A "**" name is a marker unless it starts with "**soft." in any case; "**Soft.NoRun" yields
  // "NoRun" and counts like a plain NoRun entry.
  if (value.starts_with("**")) {
    constexpr std::string_view kSoft = "**soft.";
    if (AsciiLower(value.substr(0, kSoft.size())) != kSoft) return std::nullopt;
    value.erase(0, kSoft.size());
  }
  // The scope alone picks the root, because the file's keys carry none.
  return Place{
      std::string(scope == PolScope::kMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER") + "\\" +
          Utf16ToUtf8(entry.key),
      value};
}

}  // namespace

const PolicyLocation* PolEntryLocation(const PolEntry& entry, PolScope scope) {
  const std::optional<Place> place = PlaceOf(entry, scope);
  return place ? FindLocation(place->root_and_key, place->value) : nullptr;
}

std::string PolEntryValueName(const PolEntry& entry, PolScope scope) {
  const std::optional<Place> place = PlaceOf(entry, scope);
  return place ? place->root_and_key + "\\" + place->value : std::string();
}

std::vector<int> PolEntryFeatures(const PolEntry& entry, PolScope scope) {
  const std::optional<Place> place = PlaceOf(entry, scope);
  if (!place) return {};
  // A known location counts for its feature whatever its data, even a DWORD 0; any other place
  // counts only when its data blocks.
  if (const PolicyLocation* loc = FindLocation(place->root_and_key, place->value))
    return {loc->feature};
  return FeaturesBlockedBySetting(place->root_and_key, place->value,
                                  RegValue{entry.type, entry.data});
}

bool PolEntryDisables(const PolEntry& entry, PolScope scope) {
  // At a known location the location's verdict decides, as if the entry's type and data had been
  // read from the registry.
  if (const PolicyLocation* loc = PolEntryLocation(entry, scope))
    return LocationState{loc, RegValue{entry.type, entry.data}, std::nullopt, std::nullopt}
        .blocks();
  return !PolEntryFeatures(entry, scope).empty();
}

PolCleanup CleanRegistryPol(const std::vector<PolEntry>& entries, PolScope scope,
                            const std::vector<int>& features) {
  PolCleanup out;
  for (const PolEntry& e : entries) {
    std::vector<int> blocked = PolEntryFeatures(e, scope);
    // An entry whose features meet any of the requested ones is removed and keeps its features for
    // reporting.
    if (SharesFeature(blocked, features))
      out.removed.push_back({e, std::move(blocked)});
    else
      out.kept.push_back(e);
  }
  return out;
}

}  // namespace qm
