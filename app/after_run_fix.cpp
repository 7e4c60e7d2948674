/*
 * Carries out a fix of what the after-run check found, then judges it. Repair drops values that
 * undo could not restore. It writes one .reg backup of the remaining values and blockers, plus a
 * copy of each Group Policy file it will rewrite. Only when all of those are saved does it change
 * the files, then the values, then the blockers, and each feature keeps the first reason it
 * failed. JudgeRepair merges those reasons with a fresh check into one verdict per feature, which
 * FeatureResultText turns into a line.
 */
#include "app/after_run_fix.h"

#include "app/after_run_texts.h"
#include "policy/fix.h"
#include "policy/pol_cleanup.h"
#include "policy/reg_file.h"
#include "policy/undo.h"

namespace qm {
namespace {

// file points into the caller's vector, which must outlive it; copy is set only once the backup
// path is known.
struct FileToClean {
  const PolicyFileRead* file;
  PolCleanup cleanup;
  std::string copy;
};

std::string Joined(const std::string& folder, const std::string& name) {
  // Adds a separator only when needed: "C:\Docs" gives "C:\Docs\name", "C:\Docs\" is not doubled,
  // and an empty folder gives the name alone.
  if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder + name;
  return folder + "\\" + name;
}

std::vector<uint8_t> BackupBytes(const std::vector<RegFileEntry>& entries,
                                 const std::vector<FileToClean>& files, const std::string& path) {
  std::vector<std::string> comments;
  for (const FileToClean& f : files) {
    // The heading goes in only when at least one file is copied.
    if (comments.empty()) comments.push_back(PolCopyHeading());
    // Each copy's name comes from the candidate backup path, so these bytes are rebuilt for every
    // name tried.
    comments.push_back(
        PolCopyLine({f.file->which, FileNameOf(PolCopyPath(path, f.file->which)), f.file->path}));
  }
  return WriteRegFile(entries, comments);
}

// A new dated file in Documents, never over one that is there.
bool WriteBackup(const RepairPlace& place, const std::vector<RegFileEntry>& entries,
                 const std::vector<FileToClean>& files, RepairDone& done) {
  if (place.documents.empty() || !place.write_new_file) {
    done.backup_error = "no Documents folder";
    return false;
  }
  const std::string base = Joined(place.documents, "quillmar-backup-" + place.timestamp);
  // Tries base.reg, base-2.reg and on up to base-999.reg; only an existing file moves on, and any
  // other failure stops.
  for (int n = 1; n < 1000; ++n) {
    const std::string path = base + (n == 1 ? "" : "-" + std::to_string(n)) + ".reg";
    std::string error;
    switch (place.write_new_file(path, BackupBytes(entries, files, path), &error)) {
      case NewFileResult::kWritten:
        done.backup_path = path;
        return true;
      case NewFileResult::kExists:
        continue;
      case NewFileResult::kFailed:
        done.backup_error = error;
        return false;
    }
  }
  done.backup_error = base + "-999.reg exists";
  return false;
}

void Failed(RepairDone& done, int feature, const std::string& reason) {
  // The first reason of a feature wins; later ones are dropped.
  if (!done.failed.count(feature)) done.failed[feature] = reason;
}

}  // namespace

RepairDone Repair(RegistryAccess& person, const AfterRunCheck& check,
                  const std::vector<PolicyFileRead>& files, const RepairPlace& place) {
  RepairDone done;
  const std::vector<int> features = check.Features();
  // Identity when no renaming is given.
  const auto name = [&](const std::string& n) {
    return place.backup_name ? place.backup_name(n) : n;
  };

  // A value undo could not put back stays as it is: its backup would be a promise that undo
  // breaks.
  const AfterRunTexts& t = AfterRunTextsFor(place.language);
  std::vector<LocationState> values;
  for (const LocationState& s : check.values) {
    // An absent value has nothing to restore and is kept; a present one that undo cannot write
    // back is left out of both the backup and the change.
    if (!s.value || Undoable(*s.value))
      values.push_back(s);
    else
      Failed(done, s.where->feature, t.not_undoable + name(s.where->FullName()));
  }
  std::vector<Blocker> blockers;
  for (const Blocker& b : check.blockers) {
    if (!b.value || Undoable(*b.value)) {
      blockers.push_back(b);
      continue;
    }
    for (int feature : b.features)
      if (SharesFeature({feature}, features)) Failed(done, feature, t.not_undoable + name(b.name));
  }

  std::vector<RegFileEntry> entries;
  for (const LocationState& s : values)
    entries.push_back({name(s.where->root + "\\" + s.where->key), s.where->value, *s.value});
  for (RegFileEntry& e : BlockerBackupEntries(blockers)) {
    e.key = name(e.key);
    entries.push_back(std::move(e));
  }
  std::vector<FileToClean> to_clean;
  for (const PolicyFileRead& f : files) {
    if (!f.bytes) continue;
    PolError damage{};
    const auto read = ReadRegistryPol(*f.bytes, &damage);
    if (!read) continue;
    PolCleanup cleanup = CleanRegistryPol(*read, f.which.scope, features);
    // A file whose cleanup removes nothing is neither copied nor rewritten.
    if (!cleanup.removed.empty()) to_clean.push_back({&f, std::move(cleanup), {}});
  }

  // Without a backup nothing is changed, and changed stays false.
  if (!WriteBackup(place, entries, to_clean, done)) return done;
  // The copies of the files before any change: one that cannot be made stops the fix.
  for (FileToClean& f : to_clean) {
    f.copy = PolCopyPath(done.backup_path, f.file->which);
    std::string error;
    if (place.write_new_file(f.copy, *f.file->bytes, &error) != NewFileResult::kWritten) {
      // An empty error is reported as the copy already existing.
      done.backup_error = error.empty() ? f.copy + " exists" : error;
      return done;
    }
  }
  // From here on changes may be made, so changed stays true even if each one fails.
  done.changed = true;

  // The files first: a Group Policy refresh in the middle of the fix then has nothing of ours
  // left to write back.
  for (const FileToClean& f : to_clean) {
    std::string error;
    // With no replace_file, every feature of the removed entries fails with an empty reason.
    if (place.replace_file &&
        place.replace_file(f.file->path, WriteRegistryPol(f.cleanup.kept), &error))
      continue;
    for (const PolRemoval& r : f.cleanup.removed)
      for (int feature : r.features) Failed(done, feature, error);
  }
  for (const ValueOutcome& v : ApplyFix(person, values))
    if (IsFailure(v.outcome)) Failed(done, v.where->feature, v.reason);
  for (const BlockerOutcome& b : ApplyBlockerFix(person, blockers))
    if (IsFailure(b.outcome))
      for (int feature : b.blocker->features)
        if (SharesFeature({feature}, features)) Failed(done, feature, b.reason);
  return done;
}

std::vector<FeatureResult> JudgeRepair(const std::vector<int>& fixed,
                                       const std::map<int, std::string>& failed,
                                       const AfterRunCheck& again) {
  std::vector<FeatureResult> results;
  for (int feature : fixed) {
    // A refusal outranks anything found again. Otherwise any item left for the feature means it
    // came back, and why becomes the path of a policy-file item, the last one when there are
    // several.
    FeatureResult r{feature, FeatureState::kOpenAgain, {}};
    if (auto it = failed.find(feature); it != failed.end()) {
      r.state = FeatureState::kFailed;
      r.why = it->second;
    } else {
      for (const LeftItem& i : again.items) {
        if (i.feature != feature) continue;
        r.state = FeatureState::kCameBack;
        if (i.kind == LeftKind::kPolicyFile) r.why = i.place;
      }
    }
    results.push_back(std::move(r));
  }
  return results;
}

std::string FeatureResultText(const FeatureResult& r, Language language) {
  const AfterRunTexts& t = AfterRunTextsFor(language);
  std::string text = FeatureName(r.feature, language) + ": ";
  switch (r.state) {
    case FeatureState::kOpenAgain:
      return text + t.open_again;
    case FeatureState::kFailed:
      return text + t.failed + " (" + r.why + ")";
    case FeatureState::kCameBack:
      // An empty why means no file is known to write it, so the likely-program wording stands in.
      return text + t.came_back + " (" + (r.why.empty() ? t.writer_program : r.why) + ")";
  }
  return text;
}

}  // namespace qm
