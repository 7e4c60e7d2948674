/*
 * Repairs one person's policy values given that person's SID. The person's hive must be loaded
 * under HKEY_USERS. WhatIsLeft then lists what still blocks the requested features, and Repair
 * works on that list with placement settings built around the person's profile folder. The profile
 * folder comes only from the machine's profile list through PersonProfile. WorkerMachine's hooks
 * supply system file reading, the administrator check, path expansion, file writing and a final
 * settle step.
 */
#include "app/repair_worker.h"

#include <algorithm>

#include "platform/text_util.h"
#include "policy/user_hive.h"
#include "policy/user_view.h"
#include "policy/users.h"

namespace qm {
namespace {

std::optional<std::string> Text(const std::optional<RegValue>& v) {
  // An absent value, a type other than REG_SZ or REG_EXPAND_SZ, or empty text all yield nullopt.
  if (!v || (v->type != kRegSz && v->type != kRegExpandSz)) return std::nullopt;
  std::string text = RegDataText(v->data);
  if (text.empty()) return std::nullopt;
  return text;
}

bool Listed(RegistryAccess& registry, const std::string& name) {
  // Names are compared in ASCII lower case, so a SID that differs only in case still matches.
  const std::vector<std::string> hives = registry.SubkeyNames("HKEY_USERS");
  return std::any_of(hives.begin(), hives.end(),
                     [&](const std::string& h) { return AsciiLower(h) == AsciiLower(name); });
}

}  // namespace

std::string PersonProfile(RegistryAccess& registry, const std::string& sid,
                          const std::function<std::string(const std::string&)>& expand) {
  std::optional<std::string> profile;
  try {
    // A failing read is treated like a missing value, and the function returns empty.
    profile =
        Text(registry.ReadValue(std::string(kProfileListKey) + "\\" + sid + "\\ProfileImagePath"));
  } catch (const RegistryError&) {
  }
  if (!profile) return {};
  std::string folder = *profile;
  // Expansion runs only when a % is present and an expander was given; an empty expansion keeps
  // the raw path.
  if (folder.find('%') != std::string::npos && expand) {
    const std::string expanded = expand(folder);
    if (!expanded.empty()) folder = expanded;
  }
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  // Trailing separators were stripped, so a stored path ending in a backslash still yields a
  // single backslash before "Documents".
  return folder;
}

// Only what an administrator controls names the folder. The person's own "Personal" record
// (User Shell Folders in their hive) would let them send an administrator's new file anywhere.
// What they can still do below their profile (a junction in place of Documents) is for the
// writer to refuse.
std::string PersonDocuments(RegistryAccess& registry, const std::string& sid,
                            const std::function<std::string(const std::string&)>& expand) {
  const std::string profile = PersonProfile(registry, sid, expand);
  return profile.empty() ? std::string() : profile + "\\Documents";
}

WorkerResult RunRepairWorker(RegistryAccess& registry, const WorkerRequest& request,
                             WorkerMachine machine) {
  WorkerResult result;
  // Without a loaded hive nothing is read or changed.
  if (!Listed(registry, request.sid)) {
    result.status = WorkerResult::kNoHive;
    return result;
  }
  ClassesHive classes;
  // The classes hive name is set only when that hive is loaded too; otherwise classes keeps its
  // defaults.
  if (Listed(registry, ClassesHiveName(request.sid))) classes.name = ClassesHiveName(request.sid);
  UserRegistryView person(registry, request.sid, request.sid, classes);

  const std::optional<bool> admin =
      machine.is_administrator ? machine.is_administrator(request.sid) : std::nullopt;
  const std::vector<PolicyFileRead> files =
      ReadPersonPolicyFiles(machine.read_system_file, request.sid, admin);
  const AfterRunCheck check = WhatIsLeft(person, request.features, files);
  // kDone is set before the check, so a run with nothing left returns kDone without calling
  // Repair.
  result.status = WorkerResult::kDone;
  if (check.empty()) return result;

  const std::string profile = PersonProfile(registry, request.sid, machine.expand);
  machine.place.documents = profile.empty() ? std::string() : profile + "\\Documents";
  // Any writer the caller placed is discarded. A new writer exists only when the profile is known,
  // and it passes that profile as the first argument to write_new_file_inside.
  machine.place.write_new_file = nullptr;
  if (!profile.empty() && machine.write_new_file_inside)
    machine.place.write_new_file = [profile, write = machine.write_new_file_inside](
                                       const std::string& path, const std::vector<uint8_t>& bytes,
                                       std::string* error) {
      return write(profile, path, bytes, error);
    };
  // person is captured by reference, which holds only while Repair runs within this call.
  machine.place.backup_name = [&person](const std::string& n) { return person.BackupName(n); };
  const RepairDone done = Repair(person, check, files, machine.place);
  // When Repair changed nothing, the result is kNoBackup and settle is not called.
  if (!done.changed) {
    result.status = WorkerResult::kNoBackup;
    return result;
  }
  // Only the feature numbers of failures are kept, the reasons are dropped, and the status stays
  // kDone.
  for (const auto& [feature, reason] : done.failed) result.failed.push_back(feature);
  if (machine.settle) machine.settle();
  return result;
}

}  // namespace qm
