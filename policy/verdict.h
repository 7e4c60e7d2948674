// What a known location holds and whether it disables its feature: the verdict on one value,
// and the reading of many locations at once, failures kept with their location.
#pragma once
#include <optional>
#include <vector>

#include "platform/registry.h"
#include "policy/locations.h"

namespace qm {

// A value disables its feature when it is a number other than 0, or a text other than "0" and
// empty. Numbers are DWORD, QWORD and big-endian DWORD values, and binary or other data, which
// counts as a number that is 0 when every byte is 0. Texts are REG_SZ and REG_EXPAND_SZ up to
// their first zero, and the first string of a REG_MULTI_SZ.
bool Disables(const RegValue& value);

struct LocationState {
  const PolicyLocation* where = nullptr;
  std::optional<RegValue> value;       // nullopt: not there (or the read failed)
  std::optional<RegistryError> error;  // the read failed
  bool disables() const { return value && Disables(*value); }
};

// Reads every location in order; a failing read is kept with its location, not thrown.
std::vector<LocationState> ReadLocations(RegistryAccess& registry,
                                         const std::vector<const PolicyLocation*>& where);

// True when a value that disables its feature lies under a Group Policy tree.
bool PolicyTreeValueDisables(const std::vector<LocationState>& states);

}  // namespace qm
