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

}  // namespace qm
