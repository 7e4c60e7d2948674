// What a known location holds and whether it disables its feature: the verdict on one value,
// and the reading of many locations at once, failures kept with their location.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "policy/locations.h"

namespace qm {

enum class Verdict {
  kClear,     // a REG_DWORD 0 (or no value at all): the feature is not disabled by it
  kDisables,  // a REG_DWORD other than 0
  // Any other type or size. Windows reads these policies as DWORDs, and where a read of
  // another type fails the policy is off; but Explorer reads several of them as the first four
  // bytes of whatever is stored, so a REG_SZ "0" ("0" is 0x30) may well disable. Honest is
  // "may disable", and it is treated as disabling.
  kUnusual,
};

// The verdict on a value found at a policy location.
Verdict VerdictOf(const RegValue& value);
// The same by the location's rule; `windows` is Windows' own value for a kWindowsText row.
Verdict VerdictOf(const PolicyLocation& where, const RegValue& value,
                  const std::optional<RegValue>& windows);

// Windows' own value of a location that a fix writes back (its placeholder resolved with the
// Windows folder, "C:\Windows"); nullopt for a location that is deleted.
std::optional<RegValue> WindowsValue(const PolicyLocation& where, const std::string& windows);

struct LocationState {
  const PolicyLocation* where = nullptr;
  std::optional<RegValue> value;       // nullopt: not there (or the read failed)
  std::optional<RegistryError> error;  // the read failed
  std::optional<RegValue> windows;     // Windows' own value, for a location a fix writes back
  // kClear for a missing value and for a preference, whatever it holds.
  Verdict verdict() const {
    return value && !where->preference ? VerdictOf(*where, *value, windows) : Verdict::kClear;
  }
  bool disables() const { return verdict() == Verdict::kDisables; }
  // Disables, or may: what `status` counts and what leaves a feature disabled.
  bool blocks() const { return verdict() != Verdict::kClear; }
};

// Reads every location in order; a failing read is kept with its location, not thrown. The
// Windows folder is read once when a location's own value depends on it.
std::vector<LocationState> ReadLocations(RegistryAccess& registry,
                                         const std::vector<const PolicyLocation*>& where);

// True when a value that disables its feature (or may) lies under a Group Policy tree.
bool PolicyTreeValueDisables(const std::vector<LocationState>& states);

}  // namespace qm
