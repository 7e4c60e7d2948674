// Putting a backup back: each entry of the .reg file matched to its known location (a file
// that names anything else is refused whole), then written with its type and bytes.
#pragma once
#include <utility>
#include <vector>

#include "platform/registry.h"
#include "policy/fix.h"
#include "policy/locations.h"
#include "policy/reg_file.h"

namespace qm {

// What a backup may put back: the types a policy value or a fix's backup can hold (REG_NONE
// to REG_DWORD_BIG_ENDIAN, REG_MULTI_SZ and REG_QWORD; never a REG_LINK, which would turn a key
// into a link elsewhere), and no more data than the registry's own advice for a value (1 MiB).
// fix changes no value that undo could not put back.
constexpr size_t kMaxUndoBytes = 1024 * 1024;
bool UndoableType(uint32_t type);
bool Undoable(const RegValue& value);

// The entries of a backup, each matched to its known location. The first entry that is not a
// known location is in `outside`, the first whose type or size undo refuses in `unsupported`;
// either leaves `values` empty, so that nothing changes.
struct UndoPlan {
  std::vector<std::pair<const PolicyLocation*, RegValue>> values;
  const RegFileEntry* outside = nullptr;
  const RegFileEntry* unsupported = nullptr;
  // Values of the other things that keep a feature blocked (a debugger, a run list's entry or
  // switch, how programs open), which fix --deep changes and backs up: put back by name.
  std::vector<RegFileEntry> others;
};
UndoPlan PlanUndo(const std::vector<RegFileEntry>& entries);

// Writes each value back with its type and bytes, then reads it back: a value stored with other
// bytes or another type than asked is a failure. `previous` is what was there (nullopt: nothing);
// a value that was there with other data is kReplaced. One outcome per value; failures do not stop
// the others.
std::vector<ValueOutcome> ApplyUndo(RegistryAccess& registry, const UndoPlan& plan);

}  // namespace qm
