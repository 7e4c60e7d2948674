/*
 * Finds what still blocks the ticked features once a run is over. ReadPersonPolicyFiles gathers
 * the bytes of the local Group Policy files that apply to the person. WhatIsLeft then reads the
 * registry locations, the blockers and those bytes, and turns each disabling find into a LeftItem
 * bucketed by feature. The result runs by feature and, within one feature, lists values, then
 * blockers, then files. It also keeps the raw states and blockers it found, which a later fix
 * changes.
 */
#include "app/after_run.h"

#include <algorithm>
#include <set>

#include "platform/text_util.h"
#include "policy/fix.h"
#include "policy/pol_cleanup.h"

namespace qm {
namespace {

bool Ticked(const std::vector<int>& features, int feature) {
  return std::find(features.begin(), features.end(), feature) != features.end();
}

// Case-insensitive prefix test that needs the backslash: "hkey_local_machine\x" matches, while
// "HKEY_LOCAL_MACHINE" alone does not.
bool OnMachine(const std::string& name) {
  return AsciiLower(name).rfind("hkey_local_machine\\", 0) == 0;
}

LeftKind KindOf(BlockerKind kind) {
  switch (kind) {
    case BlockerKind::kDebugger:
      return LeftKind::kDebugger;
    case BlockerKind::kDisallowRun:
      return LeftKind::kDisallowRun;
    case BlockerKind::kRestrictRun:
      return LeftKind::kRestrictRun;
    case BlockerKind::kAssociation:
    case BlockerKind::kUserAssociation:
    // Exclusions block none of the twelve features, so never reach the window's list.
    case BlockerKind::kExclusion:
      break;
  }
  return LeftKind::kAssociation;
}

}  // namespace

std::vector<PolicyFileRead> ReadPersonPolicyFiles(const SystemFileReader& read,
                                                  const std::string& sid,
                                                  std::optional<bool> administrator) {
  // Order: the machine's file, every user's, the person's own when a SID is known, then the group
  // files.
  std::vector<LocalPolicyFile> which = {{PolScope::kMachine, ""}, {PolScope::kUser, ""}};
  if (!sid.empty()) which.push_back({PolScope::kUser, sid});
  for (const LocalPolicyFile& group : GroupFilesFor(administrator)) which.push_back(group);
  std::vector<PolicyFileRead> files;
  if (!read) return files;
  for (const LocalPolicyFile& f : which) {
    // The path starts as the one below System32, so it stays meaningful when the reader does not
    // fill in a full path.
    PolicyFileRead file{f, f.BelowSystem32(), std::nullopt};
    file.bytes = read(f.BelowSystem32(), &file.path);
    files.push_back(std::move(file));
  }
  return files;
}

bool AfterRunCheck::NeedsAdmin() const {
  return std::any_of(items.begin(), items.end(), [](const LeftItem& i) { return i.needs_admin; });
}

// The set drops repeats and sorts: items of features 5, 2, 5 give {2, 5}.
std::vector<int> AfterRunCheck::Features() const {
  std::set<int> features;
  for (const LeftItem& i : items) features.insert(i.feature);
  return {features.begin(), features.end()};
}

AfterRunCheck WhatIsLeft(RegistryAccess& person, const std::vector<int>& features,
                         const std::vector<PolicyFileRead>& files) {
  AfterRunCheck check;
  // Indexed by feature number, with slot 0 unused; the buckets order the final list by feature
  // while each keeps the order in which things were found.
  std::vector<std::vector<LeftItem>> by_feature(kFeatureCount + 1);
  for (const LocationState& s : ReadLocations(person, PlanFix(features, true))) {
    if (s.error || !s.blocks()) continue;
    const bool machine = s.where->root == "HKEY_LOCAL_MACHINE";
    by_feature[s.where->feature].push_back(
        {s.where->feature, machine ? LeftKind::kMachineValue : LeftKind::kUserValue,
         s.where->FullName(), "", machine});
    check.values.push_back(s);
  }
  for (Blocker& b : FindBlockers(person, features)) {
    // A blocker can cover several features; only ticked ones get an item, yet the whole blocker is
    // kept for the fix.
    if (b.error || !b.blocks() || !SharesFeature(b.features, features)) continue;
    for (int f : b.features)
      if (Ticked(features, f))
        by_feature[f].push_back({f, KindOf(b.kind), b.name, b.detail, OnMachine(b.name)});
    check.blockers.push_back(std::move(b));
  }
  // Missing files and files whose contents cannot be read are passed over without an item.
  for (const PolicyFileRead& file : files) {
    if (!file.bytes) continue;
    PolError damage{};
    const auto entries = ReadRegistryPol(*file.bytes, &damage);
    if (!entries) continue;
    for (const PolEntry& e : *entries) {
      if (!PolEntryDisables(e, file.which.scope)) continue;
      const std::string value = PolEntryValueName(e, file.which.scope);
      // Only ticked features get an item, and every policy-file item is marked as needing an
      // administrator.
      for (int f : PolEntryFeatures(e, file.which.scope))
        if (Ticked(features, f))
          by_feature[f].push_back({f, LeftKind::kPolicyFile, file.path, value, true});
    }
  }
  for (auto& items : by_feature)
    for (LeftItem& i : items) check.items.push_back(std::move(i));
  return check;
}

}  // namespace qm
