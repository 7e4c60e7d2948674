// What still keeps the ticked features blocked for the person once the window's own run is done:
// the other places of their values, the values the run did not reach, and what else stops a
// feature's program (debuggers, run lists, associations, local Group Policy files), each said
// in plain words first and the place second, with whether it takes an administrator to change.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/frmindex.h"
#include "platform/registry.h"
#include "policy/blockers.h"
#include "policy/local_policy.h"
#include "policy/registry_pol.h"
#include "policy/verdict.h"

namespace qm {

enum class LeftKind {
  kUserValue,     // a value of the person's own that still disables the feature
  kMachineValue,  // the same value for every user of the PC
  kDebugger,      // another program is started in the feature's program's place
  kDisallowRun,   // the program is on the list of programs Explorer refuses to start
  kRestrictRun,   // Explorer starts only listed programs, and not this one
  kAssociation,   // programs are no longer opened the way Windows opens them
  kPolicyFile,    // a local Group Policy file writes a value back at every refresh
};

struct LeftItem {
  int feature = 0;  // 1 to 12
  LeftKind kind = LeftKind::kUserValue;
  std::string place;   // the value's full name, or the file's path
  std::string detail;  // for a person: the debugger's command, the listed program, ...
  bool needs_admin = false;
};

// A local Group Policy file as read for the check: its bytes, or nothing when it is not there
// or cannot be read (a file we cannot read we cannot clean either).
struct PolicyFileRead {
  LocalPolicyFile which;
  std::string path;
  std::optional<std::vector<uint8_t>> bytes;
};

// Reads the local Group Policy files that apply to the person: the machine's, every user's, the
// person's own and that of their group (administrators or everyone else; both when that cannot
// be told). `read` gets the path below System32 and fills in the full path; nullopt when the file
// is missing or unreadable.
using SystemFileReader = std::function<std::optional<std::vector<uint8_t>>(
    const std::string& below_system32, std::string* full_path)>;
std::vector<PolicyFileRead> ReadPersonPolicyFiles(const SystemFileReader& read,
                                                  const std::string& sid,
                                                  std::optional<bool> administrator);

struct AfterRunCheck {
  std::vector<LeftItem> items;  // by feature, then values, blockers, files
  // What was read to find them, which a fix changes.
  std::vector<LocationState> values;
  std::vector<Blocker> blockers;
  bool empty() const { return items.empty(); }
  // True when any item is beyond what an unelevated process may change.
  bool NeedsAdmin() const;
  // The features that have an item, ascending.
  std::vector<int> Features() const;
};

// What is left of `features` (ticked, 1 to 12) in `person`, a registry whose
// HKEY_CURRENT_USER is the person's and HKEY_LOCAL_MACHINE the machine's. Blockers that stop
// none of the ticked features are left out; so are failed reads (nothing can be said of them).
AfterRunCheck WhatIsLeft(RegistryAccess& person, const std::vector<int>& features,
                         const std::vector<PolicyFileRead>& files);

// Whether fixing the check needs our elevated worker: something needs an administrator and the
// window does not run as one.
inline bool NeedsElevation(const AfterRunCheck& check, bool elevated) {
  return !elevated && check.NeedsAdmin();
}

// One line of the dialog: "Task Manager: also disabled for every user of this PC (HKEY_...)".
std::string LeftItemText(const LeftItem& item, Language language);
// A feature's name in the window's language.
std::string FeatureName(int feature, Language language);

}  // namespace qm
