// Clearing the known locations: which values a fix visits (the window's way, and deeper), how
// each is cleared, and the backup of what will change.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "policy/locations.h"
#include "policy/reg_file.h"
#include "policy/verdict.h"

namespace qm {

// The values a fix of these features visits (feature numbers in any order; each feature once,
// in the window's order). Without `deep`, the window's values of those features in the window's
// order; with it, each feature's other known locations follow its window values. A group
// (13 to 18) has no window values: all of its places are visited, with or without `deep`.
std::vector<const PolicyLocation*> PlanFix(const std::vector<int>& features, bool deep);

enum class Outcome {
  kCleared,         // it was there and is gone
  kWasNotThere,     // nothing to clear
  kNeedsAdmin,      // refused: access denied
  kFailed,          // refused for another reason (see the reason)
  kWouldClear,      // dry run: it is there and would be cleared
  kRestored,        // undo: written back
  kReplaced,        // undo: written back over other data (see previous)
  kDenied,          // refused: access denied although the process runs elevated, so the key's
                    // own permissions refuse it
  kWrittenBack,     // Windows' own value written over what was there
  kLeft,            // a group's value that is there but blocks nothing: left as it is
  kWouldWriteBack,  // dry run: Windows' own value would be written over it
};

struct ValueOutcome {
  const PolicyLocation* where = nullptr;
  Outcome outcome = Outcome::kFailed;
  std::string reason;                // the system's message for kNeedsAdmin, kDenied and kFailed
  std::optional<RegValue> previous;  // undo: what was there before (nullopt: nothing)
  std::string name;  // undo: the value's full name where it is not a known location (`where`
                     // is null then): a blocker's value
};

bool IsFailure(Outcome o);

// The outcome of a registry call that was refused.
ValueOutcome Refused(const PolicyLocation* where, const RegistryError& e);

// Clears the values read in `before`, in order. The window's values are done as the window does
// them, "0" written (creating missing keys) and then deleted, whether they were there or not;
// the other known locations are deleted when they were there. A group's value is changed only
// when it blocks (as status judges it): Windows' own value written back with Windows' type
// where the location has one, else deleted; a group's value that blocks nothing is kLeft. A failure
// is that value's outcome and the next value is done all the same. A value whose read failed is
// left alone (it could not be backed up).
std::vector<ValueOutcome> ApplyFix(RegistryAccess& registry,
                                   const std::vector<LocationState>& before);

// What a dry run would do with a value read in `before` (not a failed read).
Outcome PlannedOutcome(const LocationState& s);

// The backup of what a fix will change: every value of `before` that is there.
std::vector<RegFileEntry> BackupEntries(const std::vector<LocationState>& before);

}  // namespace qm
