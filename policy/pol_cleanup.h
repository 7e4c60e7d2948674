// Taking out of a Group Policy registry file the settings that would bring back what a fix
// clears: the entries that set a known policy location or a blocker, so that Group Policy does
// not write them again at its next refresh. Every other entry stays as it was.
#pragma once
#include <string>
#include <vector>

#include "policy/locations.h"
#include "policy/registry_pol.h"

namespace qm {

// Which file: Machine\Registry.pol (keys under HKEY_LOCAL_MACHINE) or User\Registry.pol (keys
// under HKEY_CURRENT_USER).
enum class PolScope { kMachine, kUser };

// The features an entry's setting blocks, when applied under the scope's root: a known location
// (FindLocation: any data), or a blocker's place holding data that blocks (see
// FeaturesBlockedBySetting). Key and value compared without regard to case. Markers are not
// settings ("**del.Name", "**delvals.", "**DeleteValues", "**DeleteKeys", "**SecureKey", any
// other "**" name), except "**soft.Name", which sets Name when it is missing. Empty for an entry
// that blocks nothing of ours.
std::vector<int> PolEntryFeatures(const PolEntry& entry, PolScope scope);

// The known location the entry's setting writes under the scope's root (nullptr for a marker or
// any other place), so that a value that comes back can be traced to the file.
const PolicyLocation* PolEntryLocation(const PolEntry& entry, PolScope scope);

// The full name of the value the entry's setting writes under the scope's root ("ROOT\key\value";
// a default value's ends in the backslash, as a blocker's name does), or empty for a marker: so
// that a blocker that comes back can be traced to the file.
std::string PolEntryValueName(const PolEntry& entry, PolScope scope);

// Whether the setting, once written, disables a feature or may: at a known location, a value
// whose verdict is not clear (a preference never, a DWORD 0 not); at a blocker's place, any of
// PolEntryFeatures. An entry that PolEntryFeatures names but that does not disable (a DWORD 0)
// is still taken out by a fix, as it sets a value the fix clears.
bool PolEntryDisables(const PolEntry& entry, PolScope scope);

struct PolRemoval {
  PolEntry entry;
  std::vector<int> features;  // what it blocks, ascending
};

struct PolCleanup {
  std::vector<PolEntry> kept;       // in file order; WriteRegistryPol(kept) is the cleaned file
  std::vector<PolRemoval> removed;  // in file order
};

// Splits the entries: those blocking any of these features are removed, all others kept.
PolCleanup CleanRegistryPol(const std::vector<PolEntry>& entries, PolScope scope,
                            const std::vector<int>& features);

}  // namespace qm
