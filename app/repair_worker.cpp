#include "app/repair_worker.h"

#include <algorithm>

#include "platform/text_util.h"
#include "policy/user_hive.h"
#include "policy/user_view.h"
#include "policy/users.h"

namespace qm {
namespace {

constexpr char kShellFolders[] =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders\\Personal";
constexpr char kUserProfile[] = "%userprofile%";

std::optional<std::string> Text(const std::optional<RegValue>& v) {
  if (!v || (v->type != kRegSz && v->type != kRegExpandSz)) return std::nullopt;
  std::string text = RegDataText(v->data);
  if (text.empty()) return std::nullopt;
  return text;
}

bool Listed(RegistryAccess& registry, const std::string& name) {
  const std::vector<std::string> hives = registry.SubkeyNames("HKEY_USERS");
  return std::any_of(hives.begin(), hives.end(),
                     [&](const std::string& h) { return AsciiLower(h) == AsciiLower(name); });
}

}  // namespace

std::string PersonDocuments(RegistryAccess& registry, const std::string& sid,
                            const std::function<std::string(const std::string&)>& expand) {
  std::optional<std::string> profile;
  try {
    profile =
        Text(registry.ReadValue(std::string(kProfileListKey) + "\\" + sid + "\\ProfileImagePath"));
  } catch (const RegistryError&) {
  }
  if (!profile) return {};
  std::string folder = *profile;
  if (folder.find('%') != std::string::npos && expand) {
    const std::string expanded = expand(folder);
    if (!expanded.empty()) folder = expanded;
  }
  std::optional<std::string> personal;
  try {
    personal = Text(registry.ReadValue("HKEY_USERS\\" + sid + kShellFolders));
  } catch (const RegistryError&) {
  }
  if (personal) {
    std::string path = *personal;
    const size_t at = AsciiLower(path).find(kUserProfile);
    if (at != std::string::npos) path.replace(at, sizeof kUserProfile - 1, folder);
    // Any other variable is the person's session's (%OneDrive%), not ours to expand.
    if (path.find('%') == std::string::npos) return path;
  }
  return folder + "\\Documents";
}

WorkerResult RunRepairWorker(RegistryAccess& registry, const WorkerRequest& request,
                             WorkerMachine machine) {
  WorkerResult result;
  if (!Listed(registry, request.sid)) {
    result.status = WorkerResult::kNoHive;
    return result;
  }
  ClassesHive classes;
  if (Listed(registry, ClassesHiveName(request.sid))) classes.name = ClassesHiveName(request.sid);
  UserRegistryView person(registry, request.sid, request.sid, classes);

  const std::optional<bool> admin =
      machine.is_administrator ? machine.is_administrator(request.sid) : std::nullopt;
  const std::vector<PolicyFileRead> files =
      ReadPersonPolicyFiles(machine.read_system_file, request.sid, admin);
  const AfterRunCheck check = WhatIsLeft(person, request.features, files);
  result.status = WorkerResult::kDone;
  if (check.empty()) return result;

  machine.place.documents = PersonDocuments(registry, request.sid, machine.expand);
  machine.place.backup_name = [&person](const std::string& n) { return person.BackupName(n); };
  const RepairDone done = Repair(person, check, files, machine.place);
  if (!done.changed) {
    result.status = WorkerResult::kNoBackup;
    return result;
  }
  for (const auto& [feature, reason] : done.failed) result.failed.push_back(feature);
  if (machine.settle) machine.settle();
  return result;
}

}  // namespace qm
