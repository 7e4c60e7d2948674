/*
 * Collects, after a fix, every place in each scope that still disables one of the requested
 * features: registry values, blockers, and the entries of Group Policy files as they read now.
 * WhatRemains gathers them in a map keyed by feature, each already worded as a line for a person.
 * Places the caller has already reported are left out through came_back and skipped_blockers.
 * RemedyCommand then builds the command line that would clear what remains, and CommandWord quotes
 * the user word in it.
 */
#include "cli/remaining.h"

#include <algorithm>
#include <map>

#include "cli/report.h"
#include "policy/fix.h"
#include "policy/pol_cleanup.h"

namespace qm {
namespace {

bool Asked(const std::vector<int>& features, int feature) {
  return std::find(features.begin(), features.end(), feature) != features.end();
}

// "HKCU\...\Value = data", with whose it is when a user was chosen.
std::string PlaceText(const Scope& scope, const LocationState& s) {
  // Only a value under HKEY_CURRENT_USER gets the person's name, since a machine value is shared
  // by every user.
  std::string text = ShortName(*s.where) + " = " + DataText(*s.value);
  if (scope.profile && s.where->root == "HKEY_CURRENT_USER")
    text += " (" + scope.profile->name + ")";
  return text;
}

}  // namespace

std::vector<StillDisabled> WhatRemains(const RunContext& run, const std::vector<Scope>& scopes,
                                       const std::vector<int>& features,
                                       const std::set<std::string>& came_back,
                                       const std::set<std::string>& skipped_blockers,
                                       const FileNow& file_now) {
  std::map<int, std::vector<std::string>> places;
  for (const Scope& scope : scopes) {
    // A scope with no registry open is passed over whole, its policy files included, because the
    // continue skips the rest of the loop body.
    if (!scope.registry) continue;
    for (const LocationState& s :
         ReadLocations(*scope.registry, scope.Filter(PlanFix(features, true)))) {
      // Built the way a backup names a value, so that it can be matched against came_back.
      const std::string name = scope.BackupKey(*s.where) + "\\" + s.where->value;
      if (s.blocks() && !came_back.count(name))
        places[s.where->feature].push_back(PlaceText(scope, s));
    }
    for (const Blocker& b : FindBlockers(*scope.registry, features)) {
      // A blocker is listed only when it lies in this scope, still blocks, and is not one a dry
      // run would change.
      if (!scope.Holds(b.name) || !b.blocks() || skipped_blockers.count(b.name)) continue;
      for (int f : b.features)
        if (Asked(features, f)) places[f].push_back(BlockerLine(run, b));
    }
    // The files as they are now: a fix without --deep left their entries in.
    for (const PolicyFileState& old : scope.pol_files) {
      if (old.duplicate) continue;  // read once, for the first user it applies to
      // The file as read after the fix; a file whose entries could not be had is passed over.
      const PolicyFileState& f = file_now(old);
      if (!f.entries) continue;
      for (const PolEntry& e : *f.entries) {
        if (!PolEntryDisables(e, f.which.scope)) continue;
        for (int feature : PolEntryFeatures(e, f.which.scope))
          if (Asked(features, feature))
            places[feature].push_back(PolEntryName(f, e) + " = " +
                                      DataText(RegValue{e.type, e.data}) + ": " +
                                      FormatText(run.t.pol_set_by, {Printable(f.path)}));
      }
    }
  }
  std::vector<StillDisabled> remaining;
  // std::map walks its keys in ascending order, which gives the feature order; a feature with no
  // lines never gets a record.
  for (auto& [feature, lines] : places) remaining.push_back({feature, std::move(lines)});
  return remaining;
}

std::string RemedyCommand(const RunContext& run, const CliOptions& o) {
  std::string command = "quillmar-cli fix";
  if (o.all) command += " all";
  // Feature numbers start at 1, hence f - 1 as the index into kPolicyFeatures.
  for (int f : o.features) command += std::string(" ") + kPolicyFeatures[f - 1].short_name;
  command += " --deep";
  // The user word goes through CommandWord, so a name with a blank stays one argument.
  if (o.user) command += " --user " + CommandWord(*o.user);
  if (!run.env.front_end_options.empty()) command += " " + run.env.front_end_options;
  // With no documents folder to hold a backup, the remedy_backup text adds the backup argument to
  // the command.
  if (run.env.documents.empty()) command += run.t.remedy_backup;
  return command;
}

std::string CommandWord(const std::string& word) {
  // For example, ana stays as it is, while Ana Lee becomes "Ana Lee"; an empty word becomes "".
  return !word.empty() && word.find_first_of(" \t\"'") == std::string::npos ? word
                                                                            : "\"" + word + "\"";
}

}  // namespace qm
