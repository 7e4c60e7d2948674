// What the console tool does with the known locations: read them and tell whether each
// disables its feature, clear them (the window's way, and deeper), and put back a backup.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "app/policy_locations.h"
#include "app/reg_file.h"
#include "platform/registry.h"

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
std::vector<const PolicyLocation*> AllLocations();

// The values a fix of these features visits (feature numbers in any order; each feature once,
// in the window's order). Without `deep`, the window's values of those features in the window's
// order; with it, each feature's other known locations follow its window values.
std::vector<const PolicyLocation*> PlanFix(const std::vector<int>& features, bool deep);

enum class Outcome {
  kCleared,      // it was there and is gone
  kWasNotThere,  // nothing to clear
  kNeedsAdmin,   // refused: access denied
  kFailed,       // refused for another reason (see the reason)
  kWouldClear,   // dry run: it is there and would be cleared
  kRestored,     // undo: written back
};

struct ValueOutcome {
  const PolicyLocation* where = nullptr;
  Outcome outcome = Outcome::kFailed;
  std::string reason;  // the system's message for kNeedsAdmin and kFailed
};

// Clears the values read in `before`, in order. The window's values are done as the window does
// them, "0" written (creating missing keys) and then deleted, whether they were there or not;
// the other known locations are deleted when they were there. A failure is that value's
// outcome and the next value is done all the same. A value whose read failed is left alone
// (it could not be backed up).
std::vector<ValueOutcome> ApplyFix(RegistryAccess& registry,
                                   const std::vector<LocationState>& before);

// The backup of what a fix will change: every value of `before` that is there.
std::vector<RegFileEntry> BackupEntries(const std::vector<LocationState>& before);

// The entries of a backup, each matched to its known location; nullptr in *outside for the
// first entry that is not a known location (and an empty result).
struct UndoPlan {
  std::vector<std::pair<const PolicyLocation*, RegValue>> values;
  const RegFileEntry* outside = nullptr;
};
UndoPlan PlanUndo(const std::vector<RegFileEntry>& entries);

// Writes each value back with its type and bytes; one outcome per value, failures do not stop
// the others.
std::vector<ValueOutcome> ApplyUndo(RegistryAccess& registry, const UndoPlan& plan);

// True when a value that disables its feature lies under a Group Policy tree.
bool PolicyTreeValueDisables(const std::vector<LocationState>& states);

}  // namespace qm
