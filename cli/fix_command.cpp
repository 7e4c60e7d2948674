// fix: clears the features' values (with --deep also their other places, what else blocks their
// programs and the local Group Policy entries that set them), each change backed up first, then
// looks again after a while for anything written back.
#include <algorithm>
#include <map>
#include <set>

#include "cli/backup.h"
#include "cli/commands.h"
#include "cli/history.h"
#include "cli/log.h"
#include "cli/remaining.h"
#include "cli/report.h"
#include "cli/selection.h"
#include "cli/summary.h"
#include "platform/text_util.h"
#include "policy/reg_file.h"
#include "policy/undo.h"

namespace qm {
namespace {

// A blocker the fix dealt with (or would), and how that went.
struct BlockerDone {
  const Scope* scope;
  const Blocker* blocker;
  Outcome outcome;
  std::string reason;
  bool came_back = false;
};

// One fix, from reading what is there to the report of what it did.
class FixRun {
 public:
  FixRun(RunContext& run, const CliOptions& o) : run_(run), o_(o), t_(run.t) {}

  CliResult Run() {
    CliResult r;
    registry_ = run_.Open(o_, &r);
    if (!registry_) return r;
    // None named: the window's twelve. The words `associations` or `exclusions` named alone
    // ask for them only.
    selection_ = Select(run_, o_, *registry_);
    features_ = selection_.features;
    if (!OpenScopes(run_, o_, *registry_, &scopes_, &r)) return r;
    for (Scope& scope : scopes_) Read(scope);
    if (auto failure = Prepare()) {
      ReleaseHives(run_, scopes_, *failure);
      return *failure;
    }
    if (o_.dry_run) {
      Plan();
      // What the fix would leave: the places it would not visit, as they are now.
      still_ = WhatRemains(
          run_, scopes_, features_, Visited(), PlannedBlockers(),
          [this](const PolicyFileState& f) -> const PolicyFileState& { return FileAfter(f); });
    } else {
      Apply();
      LookAgain();
      Commit();
      still_ = WhatRemains(
          run_, scopes_, features_, AlreadyReported(), {},
          [this](const PolicyFileState& f) -> const PolicyFileState& { return FileNow(f); });
    }
    const std::string log_error = AppendLog(run_, o_, LogLines());
    ReleaseHives(run_, scopes_, r);
    Finish(log_error, r);
    if (!o_.dry_run) history_error_ = RecordCleared(run_, Cleared());
    r.summary = FixSummary(t_, Facts(r.exit_code));
    r.came_back = returned_ > 0;
    if (o_.json || o_.report) r.json = JsonReport(r.exit_code, r.summary);
    r.out = o_.json ? r.json : TextReport() + r.summary + "\n";
    return r;
  }

 private:
  // What is there in the scope's places, what else blocks the features, the Group Policy files
  // (read to name them when a value comes back; with --deep their entries go too), and the
  // backup's entries for all of it.
  void Read(Scope& scope) {
    if (!scope.registry) return;
    scope.states = ReadLocations(*scope.registry, scope.Filter(PlanFix(features_, o_.deep)));
    // A value undo could not put back is left as it is, as one that could not be read is: its
    // backup would be a promise that undo breaks.
    for (LocationState& s : scope.states)
      if (s.value && !Undoable(*s.value)) {
        s.error = RegistryError(
            s.where->FullName(), kNotSupported,
            FormatText(t_.not_undoable,
                       {TypeName(s.value->type), std::to_string(s.value->data.size())}));
        s.value.reset();
      }
    everything_.insert(everything_.end(), scope.states.begin(), scope.states.end());
    for (const LocationState& s : scope.states)
      if (s.value) backup_.push_back({scope.BackupKey(*s.where), s.where->value, *s.value});
    // With --deep what blocks the features; a group's always (it has no window values);
    // asked for by name, every changed association, Windows Security's exclusions.
    std::vector<int> blocked;
    for (int f : features_)
      if (o_.deep || f > kFeatureCount) blocked.push_back(f);
    if (!blocked.empty() || o_.associations || o_.exclusions)
      scope.KeepBlockers(FindBlockers(*scope.registry, blocked, o_.associations, o_.exclusions));
    ReadPolicyFiles(run_, scope, scopes_);
    if (o_.deep)
      for (PolicyFileState& f : scope.pol_files)
        if (f.entries) f.cleanup = CleanRegistryPol(*f.entries, f.which.scope, features_);
    for (RegFileEntry& e : BlockerBackupEntries(scope.blockers)) {
      e.key = scope.BackupName(e.key);
      backup_.push_back(std::move(e));
    }
  }

  // The backup's bytes; its comments say which copy beside it holds which Group Policy file.
  std::vector<uint8_t> BackupBytes(const std::string& path) const {
    std::vector<std::string> comments;
    for (const Scope& scope : scopes_)
      for (const PolicyFileState& f : scope.pol_files) {
        if (!f.planned() || f.duplicate) continue;
        if (comments.empty()) comments.push_back(PolCopyHeading());
        comments.push_back(PolCopyLine({f.which, FileNameOf(PolCopyPath(path, f.which)), f.path}));
      }
    return WriteRegFile(backup_, comments);
  }

  // Whether the fix has anything to change: a value to clear or set back, a blocker, an entry of
  // a Group Policy file.
  bool WouldChange() const {
    for (const Scope& scope : scopes_) {
      for (const LocationState& s : scope.states)
        if (!s.error && Changes(PlannedOutcome(s))) return true;
      for (const Blocker& b : scope.blockers)
        if (b.planned()) return true;
      if (o_.deep)
        for (const PolicyFileState& f : scope.pol_files)
          if (f.planned() && !f.duplicate) return true;
    }
    return false;
  }

  // Before any change: the log can be written, the backup and the copies beside it are. A fix
  // with nothing to change needs no backup.
  std::optional<CliResult> Prepare() {
    if (auto failure = CheckLog(run_, o_)) return failure;
    if (o_.dry_run || o_.no_backup) return std::nullopt;
    if (!WouldChange()) {
      nothing_to_back_up_ = true;
      return std::nullopt;
    }
    std::string path;
    const auto bytes = [this](const std::string& p) { return BackupBytes(p); };
    if (auto failure = WriteBackup(run_, o_, bytes, &path, &backup_note_)) return failure;
    backup_path_ = path;
    return CopyPolicyFiles(run_, o_, path, scopes_);
  }

  // A dry run: what would be cleared, nothing changed.
  void Plan() {
    for (const Scope& scope : scopes_)
      for (const LocationState& s : scope.states)
        outcomes_.push_back(s.error ? run_.Judged(Refused(s.where, *s.error))
                                    : ValueOutcome{s.where, PlannedOutcome(s), {}, {}, {}});
    for (Scope& scope : scopes_)
      for (const Blocker& b : scope.blockers)
        if (b.planned()) blockers_done_.push_back({&scope, &b, Outcome::kWouldClear, {}});
    CleanPolicyFiles(run_, o_, scopes_);
  }

  // The files first: a Group Policy refresh in the middle of the fix then has nothing of ours
  // left to write back. Then each scope's values and blockers. Offline each scope's hives are
  // written as soon as it is done (the backup holds them all already), so that one user's hives
  // at a time are in memory as they change.
  void Apply() {
    CleanPolicyFiles(run_, o_, scopes_);
    for (Scope& scope : scopes_) {
      if (!scope.registry) continue;
      for (ValueOutcome& v : ApplyFix(*scope.registry, scope.states))
        outcomes_.push_back(run_.Judged(std::move(v)));
      for (const BlockerOutcome& b : ApplyBlockerFix(*scope.registry, scope.blockers)) {
        ValueOutcome judged = run_.Judged({nullptr, b.outcome, b.reason, std::nullopt, {}});
        blockers_done_.push_back({&scope, b.blocker, judged.outcome, judged.reason});
      }
      for (RegistryError& e : run_.Commit(*registry_)) unwritten_.push_back(std::move(e));
    }
  }

  // A program still running, or Group Policy, may write back within moments: look again after a
  // while at everything the fix changed, and count only what disables again, as status would.
  void LookAgain() {
    came_back_.assign(outcomes_.size(), false);
    if (o_.settle <= 0) return;
    run_.env.sleep(o_.settle);
    LookAgainAtValues();
    LookAgainAtBlockers();
    LookAgainAtFiles();
  }

  // A value written back as a DWORD 0, or a preference, disables nothing.
  void LookAgainAtValues() {
    size_t i = 0;
    for (const Scope& scope : scopes_) {
      for (size_t k = 0; k < scope.states.size(); ++k, ++i) {
        if (IsFailure(outcomes_[i].outcome)) continue;
        // A read that fails now: nothing is known to have come back.
        const LocationState now = ReadLocations(*scope.registry, {outcomes_[i].where})[0];
        came_back_[i] = !now.error && now.blocks();
        returned_ += came_back_[i] ? 1 : 0;
      }
    }
  }

  void LookAgainAtBlockers() {
    for (const Scope& scope : scopes_) {
      std::vector<const Blocker*> cleared;
      for (const BlockerDone& b : blockers_done_)
        if (b.scope == &scope && b.outcome == Outcome::kCleared) cleared.push_back(b.blocker);
      if (cleared.empty()) continue;
      const std::vector<const Blocker*> back = BlockersBack(*scope.registry, cleared);
      for (BlockerDone& b : blockers_done_)
        if (std::find(back.begin(), back.end(), b.blocker) != back.end()) {
          b.came_back = true;
          ++returned_;
        }
    }
  }

  // Each cleaned file read again: entries that disable the features are back in it.
  void LookAgainAtFiles() {
    for (Scope& scope : scopes_)
      for (PolicyFileState& f : scope.pol_files) {
        if (f.outcome != OutcomeKey(Outcome::kCleared)) continue;
        const std::optional<std::vector<PolEntry>>& entries = FileNow(f).entries;
        if (!entries) continue;  // gone or unreadable now: nothing known to be back
        for (const PolEntry& e : *entries)
          f.came_back |= SharesFeature(PolEntryFeatures(e, f.which.scope), features_) &&
                         PolEntryDisables(e, f.which.scope);
        if (!f.came_back) continue;
        ++returned_;
        f.outcome_text += "; " + FormatText(t_.pol_came_back, {t_.writer_program});
      }
  }

  // A Group Policy file as it is after the fix, read at its first use and kept for the others
  // (whether it came back, what still disables).
  const PolicyFileState& FileNow(const PolicyFileState& before) {
    auto known = files_now_.find(before.path);
    if (known == files_now_.end())
      known = files_now_.emplace(before.path, ReadPolicyFile(run_.env, t_, before.which)).first;
    return known->second;
  }

  // Offline whatever is not written yet is written now, each hive on its own: every change in a
  // hive that could not be written is a failure, and nothing of it is said to be done.
  void Commit() {
    for (RegistryError& e : run_.Commit(*registry_)) unwritten_.push_back(std::move(e));
    size_t i = 0;
    for (const Scope& scope : scopes_)
      for (size_t k = 0; k < scope.states.size(); ++k, ++i) {
        ValueOutcome& v = outcomes_[i];
        UnlessWritten(scope, v.where->FullName(), unwritten_, &v.outcome, &v.reason);
        if (IsFailure(v.outcome) && i < came_back_.size() && came_back_[i]) {
          came_back_[i] = false;
          --returned_;
        }
      }
    for (BlockerDone& b : blockers_done_) {
      UnlessWritten(*b.scope, b.blocker->name, unwritten_, &b.outcome, &b.reason);
      if (IsFailure(b.outcome) && b.came_back) {
        b.came_back = false;
        --returned_;
      }
    }
  }

  // The values whose outcome already says they are not clear (failed, or came back), as a
  // backup names them: what remains does not repeat them.
  std::set<std::string> AlreadyReported() const {
    std::set<std::string> names;
    size_t i = 0;
    for (const Scope& scope : scopes_)
      for (const LocationState& s : scope.states) {
        if (CameBack(i) || IsFailure(outcomes_[i].outcome))
          names.insert(FullValueName(scope.BackupKey(*s.where), s.where->value));
        ++i;
      }
    return names;
  }

  bool CameBack(size_t i) const { return i < came_back_.size() && came_back_[i]; }

  // A dry run: the values the fix would visit, as a backup names them (it clears them or leaves
  // them because they block nothing), and the blockers it would change.
  std::set<std::string> Visited() const {
    std::set<std::string> names;
    for (const Scope& scope : scopes_)
      for (const LocationState& s : scope.states)
        names.insert(FullValueName(scope.BackupKey(*s.where), s.where->value));
    return names;
  }

  std::set<std::string> PlannedBlockers() const {
    std::set<std::string> names;
    for (const Scope& scope : scopes_)
      for (const Blocker& b : scope.blockers)
        if (b.planned()) names.insert(b.name);
    return names;
  }

  // A dry run: a Group Policy file as the fix would leave it (without the entries it would
  // remove).
  const PolicyFileState& FileAfter(const PolicyFileState& before) {
    if (!before.planned() || !o_.deep) return before;
    auto known = files_now_.find(before.path);
    if (known == files_now_.end()) {
      PolicyFileState after = before;
      after.entries = before.cleanup.kept;
      known = files_now_.emplace(before.path, std::move(after)).first;
    }
    return known->second;
  }

  // Whether the fix changed anything (a dry run: would).
  bool ChangedAny() const {
    for (const ValueOutcome& v : outcomes_)
      if (Changes(v.outcome)) return true;
    for (const BlockerDone& b : blockers_done_)
      if (Changes(b.outcome)) return true;
    for (const Scope& scope : scopes_)
      for (const PolicyFileState& f : scope.pol_files)
        if (f.outcome == OutcomeKey(Outcome::kCleared) ||
            f.outcome == OutcomeKey(Outcome::kWouldClear))
          return true;
    return false;
  }

  std::vector<LogLine> LogLines() const {
    std::vector<LogLine> lines;
    if (o_.dry_run) return lines;
    size_t i = 0;
    for (const Scope& scope : scopes_)
      for (const LocationState& s : scope.states) {
        const ValueOutcome& v = outcomes_[i];
        if (v.outcome != Outcome::kWasNotThere && v.outcome != Outcome::kLeft)
          lines.push_back(
              {scope.BackupKey(*s.where) + "\\" + s.where->value,
               s.value ? DataText(*s.value) : "(none)",
               IsFailure(v.outcome)                 ? "(unchanged)"
               : v.outcome == Outcome::kWrittenBack ? DataText(*s.windows)
                                                    : "(none)",
               std::string(OutcomeKey(v.outcome)) + (CameBack(i) ? ", came back" : "")});
        ++i;
      }
    for (const BlockerDone& b : blockers_done_)
      lines.push_back({b.scope->BackupName(b.blocker->name),
                       b.blocker->value ? DataText(*b.blocker->value) : "(none)",
                       IsFailure(b.outcome)       ? "(unchanged)"
                       : b.blocker->windows_value ? DataText(*b.blocker->windows_value)
                                                  : "(none)",
                       std::string(OutcomeKey(b.outcome)) + (b.came_back ? ", came back" : "")});
    for (const Scope& scope : scopes_)
      for (const PolicyFileState& f : scope.pol_files)
        if (f.planned() && (f.outcome == "cleared" || f.outcome == "failed"))
          lines.push_back(
              {f.path, std::to_string(f.entries->size()) + " entries",
               f.failed ? "(unchanged)" : std::to_string(f.cleanup.kept.size()) + " entries",
               f.outcome + (f.came_back ? ", came back" : "")});
    return lines;
  }

  // The exit status, and the errors on standard error.
  void Finish(const std::string& log_error, CliResult& r) {
    for (const RegistryError& hive : unwritten_)
      r.err += "quillmar-cli: " + Printable(hive.reason()) + "\n";
    if (!log_error.empty())
      r.err += "quillmar-cli: " + FormatText(t_.log_failed, {Printable(log_error)}) + "\n";
    // A profile list without a person: the machine's values are done, as for an unreachable user.
    bool failed =
        !log_error.empty() || !run_.left_loaded.empty() || !unwritten_.empty() || run_.no_people;
    for (const ValueOutcome& v : outcomes_) failed |= IsFailure(v.outcome);
    for (const BlockerDone& b : blockers_done_) failed |= IsFailure(b.outcome);
    for (const Scope& scope : scopes_) {
      failed |= !scope.error.empty();
      for (const PolicyFileState& f : scope.pol_files) failed |= f.failed;
    }
    failed_ = failed;
    r.exit_code = failed            ? kExitError
                  : returned_ > 0   ? kExitCameBack
                  : !still_.empty() ? kExitDisabled
                                    : kExitClear;
    // The agents' reboot convention, asked for: done, and a restart completes it.
    if (o_.restart_code && r.exit_code == kExitClear && !o_.dry_run &&
        FinishNeeded(outcomes_).needs == TakesEffect::kRestart)
      r.exit_code = kExitRestartNeeded;
  }

  static bool Changes(Outcome o) {
    return o == Outcome::kCleared || o == Outcome::kWrittenBack || o == Outcome::kWouldClear ||
           o == Outcome::kWouldWriteBack;
  }

  static void AddOnce(std::vector<int>& features, int f) {
    if (std::find(features.begin(), features.end(), f) == features.end()) features.push_back(f);
  }

  // What the summary line tells of this fix.
  FixFacts Facts(int exit_code) const {
    FixFacts f;
    f.checked = features_.size();
    f.dry_run = o_.dry_run;
    f.backup = backup_path_;
    f.needs = FinishNeeded(outcomes_).needs;
    f.error = exit_code == kExitError;
    f.whom.users_named = o_.user.has_value();
    const auto changed = [&](const Scope& scope, const std::string& place,
                             const std::vector<int>& features) {
      const std::string user = HistoryUser(run_, scope, place);
      for (int x : features) {
        AddOnce(f.changed, x);
        f.whom.Add(x, user);
      }
    };
    size_t i = 0;
    for (const Scope& scope : scopes_)
      for (const LocationState& s : scope.states) {
        if (Changes(outcomes_[i].outcome)) changed(scope, s.where->FullName(), {s.where->feature});
        if (CameBack(i)) AddOnce(f.written_back, s.where->feature);
        f.failed += IsFailure(outcomes_[i++].outcome) ? 1 : 0;
      }
    for (const BlockerDone& b : blockers_done_) {
      if (Changes(b.outcome)) changed(*b.scope, b.blocker->name, b.blocker->features);
      if (b.came_back)
        for (int x : b.blocker->features) AddOnce(f.written_back, x);
      f.failed += IsFailure(b.outcome) ? 1 : 0;
    }
    for (const Scope& scope : scopes_)
      for (const PolicyFileState& p : scope.pol_files) {
        f.failed += p.failed ? 1 : 0;
        if (p.outcome != OutcomeKey(Outcome::kCleared) &&
            p.outcome != OutcomeKey(Outcome::kWouldClear))
          continue;
        const char* root = UserJson(run_, scope, p.which).is_null() ? "HKEY_LOCAL_MACHINE\\"
                                                                    : "HKEY_CURRENT_USER\\";
        for (const PolRemoval& e : p.cleanup.removed) changed(scope, root, e.features);
      }
    for (const StillDisabled& s : still_) AddOnce(f.still, s.feature);
    return f;
  }

  // The places cleared, for the history: a lock-down that is back later was put back.
  std::vector<HistoryEntry> Cleared() const {
    std::vector<HistoryEntry> entries;
    const std::string now = run_.env.local_time ? run_.env.local_time() : "";
    const auto done = [](Outcome o) {
      return o == Outcome::kCleared || o == Outcome::kWrittenBack;
    };
    size_t i = 0;
    for (const Scope& scope : scopes_)
      for (const LocationState& s : scope.states)
        if (done(outcomes_[i++].outcome) && s.value)
          entries.push_back({now, HistoryUser(run_, scope, s.where->FullName()),
                             s.where->FullName(), DataText(*s.value)});
    for (const BlockerDone& b : blockers_done_)
      if (done(b.outcome))
        entries.push_back({now, HistoryUser(run_, *b.scope, b.blocker->name), b.blocker->name,
                           b.blocker->value ? DataText(*b.blocker->value) : ""});
    return entries;
  }

  Json ValuesJson(Json& users) const {
    Json values = Json::array();
    size_t i = 0;
    for (const Scope& scope : scopes_) {
      if (scope.profile) users.push_back(UserRecord(run_, scope));
      for (const LocationState& s : scope.states) {
        const ValueOutcome& v = outcomes_[i];
        Json record = LocationJson(*s.where);
        record["user"] = UserJson(run_, scope, s.where->FullName());
        AddValueJson(record, s.value);
        record["disabled"] = s.blocks();
        record["outcome"] = OutcomeKey(v.outcome);
        record["reason"] = IsFailure(v.outcome) ? Json(v.reason) : Json(nullptr);
        record["came_back"] = CameBack(i);
        if (CameBack(i)) record["likely_writers"] = LikelyWriters(run_, *s.where, scope, scopes_);
        values.push_back(std::move(record));
        ++i;
      }
    }
    return values;
  }

  Json BlockersJson() const {
    Json blockers = Json::array();
    for (const BlockerDone& b : blockers_done_) {
      Json record = BlockerJson(*b.blocker);
      record["user"] = UserJson(run_, *b.scope, b.blocker->name);
      record["outcome"] = OutcomeKey(b.outcome);
      record["reason"] = IsFailure(b.outcome) ? Json(b.reason) : Json(nullptr);
      record["came_back"] = b.came_back;
      if (b.came_back)
        record["likely_writers"] = LikelyWriters(run_, *b.blocker, *b.scope, scopes_);
      blockers.push_back(std::move(record));
    }
    return blockers;
  }

  // What was found changed but blocks no feature, left as it is.
  std::vector<std::pair<const Scope*, const Blocker*>> NotBlocking() const {
    std::vector<std::pair<const Scope*, const Blocker*>> kept;
    for (const Scope& scope : scopes_)
      for (const Blocker& b : scope.blockers)
        if (b.features.empty() && !b.planned()) kept.push_back({&scope, &b});
    return kept;
  }

  Json NotBlockingJson() const {
    Json records = Json::array();
    for (const auto& [scope, b] : NotBlocking()) {
      Json record = BlockerJson(*b);
      record["user"] = UserJson(run_, *scope, b->name);
      records.push_back(std::move(record));
    }
    return records;
  }

  Json PolicyFilesJson() const {
    Json policy_files = Json::array();
    for (const Scope& scope : scopes_)
      for (const PolicyFileState& f : scope.pol_files) {
        if (f.outcome.empty()) continue;
        Json record = PolFileJson(f);
        record["user"] = UserJson(run_, scope, f.which);
        record["copy"] = f.copy.empty() ? Json(nullptr) : Json(f.copy);
        record["outcome"] = f.outcome;
        record["reason"] = f.failed ? Json(f.outcome_text) : Json(nullptr);
        Json removed = Json::array();
        for (const PolRemoval& e : f.cleanup.removed)
          removed.push_back(PolEntryJson(f, e.entry, e.features));
        record["removed"] = std::move(removed);
        record["came_back"] = f.came_back;
        if (f.came_back) record["likely_writers"] = t_.writer_program;
        policy_files.push_back(std::move(record));
      }
    return policy_files;
  }

  std::string JsonReport(int exit_code, const std::string& summary) const {
    Json users = Json::array();
    Json values = ValuesJson(users);
    Json numbers = Json::array();
    for (int f : features_) numbers.push_back(f);
    Json doc = run_.Head("fix");
    doc["features"] = std::move(numbers);
    doc["deep"] = o_.deep;
    doc["dry_run"] = o_.dry_run;
    doc["backup"] = backup_path_ ? Json(*backup_path_) : Json(nullptr);
    AddGroupPolicy(run_, doc, GroupPolicyWarning(run_, everything_));
    AddConsoleWarning(run_, doc, ConsoleWarning(run_, o_));
    if (o_.user) {
      doc["users"] = std::move(users);
      doc["no_people"] = run_.no_people;
    }
    doc["settle"] = o_.dry_run ? 0 : o_.settle;
    doc["came_back"] = returned_;
    doc["values"] = std::move(values);
    doc["blockers"] = BlockersJson();
    doc["group_policy_files"] = PolicyFilesJson();
    Json still = Json::array();
    for (const StillDisabled& f : still_)
      still.push_back({{"number", f.feature},
                       {"name", kPolicyFeatures[f.feature - 1].short_name},
                       {"places", f.places}});
    doc["still_disabled"] = std::move(still);
    doc["remedy"] = Remedy().empty() ? Json(nullptr) : Json(Remedy());
    run_.AddOfflineJson(doc);
    doc["not_blocking"] = NotBlockingJson();
    doc["managed"] = ManagedJson(selection_);
    doc["managed_warning"] = !ManagedText().empty();
    doc["exclusions"] = o_.exclusions;
    doc["restart_or_sign_out"] = o_.dry_run ? Json(nullptr) : FinishJson(FinishNeeded(outcomes_));
    doc["history_problem"] = history_error_.empty() ? Json(nullptr) : Json(history_error_);
    doc["summary"] = summary;
    doc["exit_code"] = exit_code;
    return JsonText(doc);
  }

  // Each scope's values under their features' headings, in the order they were done.
  std::string ValuesText() const {
    std::string out;
    size_t i = 0;
    for (const Scope& scope : scopes_) {
      if (o_.user) out += SectionHeading(run_, scope);
      if (!scope.error.empty())
        out += "    " + FormatText(t_.user_unreachable, {scope.error}) + "\n";
      int feature = 0;
      for (size_t k = 0; k < scope.states.size(); ++k, ++i) {
        const ValueOutcome& v = outcomes_[i];
        if (v.where->feature != feature) {
          feature = v.where->feature;
          out += FeatureHeading(feature, run_.lang) + "\n";
        }
        // A dry run speaks of now: what is not there "is not there".
        out += "    " + ShortName(*v.where) + ": " +
               (o_.dry_run && v.outcome == Outcome::kWasNotThere ? t_.not_present
                                                                 : OutcomeText(v, t_));
        if (CameBack(i))
          out += "; " + FormatText(t_.came_back, {LikelyWriters(run_, *v.where, scope, scopes_)});
        out += "\n";
      }
    }
    return out;
  }

  // The command that clears what remains; empty when --deep was given (what it leaves, it
  // cannot clear: the reasons are above) or nothing remains.
  std::string Remedy() const { return still_.empty() || o_.deep ? "" : RemedyCommand(run_, o_); }

  std::string StillDisabledText() const {
    if (still_.empty()) return {};
    // A place that keeps several features disabled (a user's .exe association keeps them all)
    // is said once, under all of them; places that keep the same features go together.
    std::map<std::string, std::vector<int>> features_of;
    std::vector<std::string> places;
    for (const StillDisabled& f : still_)
      for (const std::string& place : f.places) {
        if (!features_of.count(place)) places.push_back(place);
        features_of[place].push_back(f.feature);
      }
    std::vector<std::pair<std::vector<int>, std::vector<std::string>>> groups;
    for (const std::string& place : places) {
      const std::vector<int>& features = features_of[place];
      auto group = std::find_if(groups.begin(), groups.end(),
                                [&](const auto& g) { return g.first == features; });
      if (group == groups.end()) group = groups.insert(groups.end(), {features, {}});
      group->second.push_back(place);
    }
    std::string out =
        std::string(o_.dry_run ? t_.dry_run_still_heading : t_.still_disabled_heading) + "\n";
    for (const auto& [features, group_places] : groups) {
      std::string heading;
      if (features.size() > 2 && features.size() == features_.size()) {
        heading = std::string(" ") + t_.still_every_feature;
      } else {
        for (int f : features) {
          const std::string one = FeatureHeading(f, run_.lang);
          if (!heading.empty()) heading += one[0] == ' ' ? "," : ", ";
          heading += one;
        }
      }
      out += heading + "\n";
      for (const std::string& place : group_places) out += "    " + place + "\n";
    }
    if (!Remedy().empty()) out += FormatText(t_.still_disabled_remedy, {Remedy()}) + "\n";
    return out;
  }

  // The blockers dealt with, then what was left because it blocks nothing.
  std::string BlockersText() const {
    std::string out;
    const auto kept = NotBlocking();
    if (!blockers_done_.empty() || !kept.empty()) out += std::string(t_.blockers_heading) + "\n";
    for (const BlockerDone& b : blockers_done_) {
      out += "    " + BlockerLine(run_, *b.blocker) + ": " +
             OutcomeText({nullptr, b.outcome, b.reason, std::nullopt, {}}, t_);
      if (b.came_back)
        out +=
            "; " + FormatText(t_.came_back, {LikelyWriters(run_, *b.blocker, *b.scope, scopes_)});
      out += "\n";
    }
    for (const auto& [scope, b] : kept)
      out += "    " + BlockerLine(run_, *b) +
             (IsNotBlockingAssociation(*b) ? std::string(": ") + t_.not_blocking_fix : "") + "\n";
    return out;
  }

  std::string TextReport() const {
    std::string out;
    if (!backup_note_.empty()) out += backup_note_ + "\n";
    if (backup_path_) out += FormatText(t_.backup_written, {Printable(*backup_path_)}) + "\n";
    if (o_.no_backup && !o_.dry_run) out += std::string(t_.no_backup) + "\n";
    if (o_.dry_run && o_.backup) out += std::string(t_.dry_run_no_backup) + "\n";
    if (nothing_to_back_up_) out += std::string(t_.backup_not_needed) + "\n";
    out += ValuesText();
    out += BlockersText();
    out += PolicyFilesText(run_, scopes_);
    out += StillDisabledText();
    if (run_.no_people) out += std::string(t_.no_people) + "\n";
    out += o_.dry_run        ? (still_.empty() ? t_.dry_run : t_.dry_run_still_disabled)
           : failed_         ? t_.fix_incomplete
           : returned_       ? t_.fix_came_back
           : !still_.empty() ? t_.fix_still_disabled
           : !ChangedAny()   ? t_.fix_nothing_changed
                             : t_.fix_done;
    out += "\n";
    const std::string warning = GroupPolicyWarning(run_, everything_);
    const std::string console = ConsoleWarning(run_, o_);
    if (!warning.empty()) out += warning + "\n";
    if (!console.empty()) out += console + "\n";
    if (const std::string managed = ManagedText(); !managed.empty()) out += managed + "\n";
    const std::string note = run_.EndNotes(!o_.dry_run && ChangedAny());
    if (!note.empty()) out += note + "\n";
    if (!history_error_.empty()) out += history_error_ + "\n";
    // Said once, last: what the person must do before the changes take effect.
    if (const std::string finish = FinishText(run_, FinishNeeded(outcomes_));
        !o_.dry_run && !finish.empty())
      out += finish + "\n";
    return out;
  }

  // On a managed PC: the groups an administrator sets by policy that this fix left out, or
  // changed because they were named.
  std::string ManagedText() const {
    std::vector<int> groups = selection_.left_out;
    groups.insert(groups.end(), features_.begin(), features_.end());
    return ManagedWarning(run_, selection_, groups);
  }

  RunContext& run_;
  const CliOptions& o_;
  const CliTexts& t_;
  Selection selection_;
  std::vector<int> features_;  // selection_.features
  std::unique_ptr<RegistryAccess> registry_;
  std::vector<Scope> scopes_;
  std::vector<LocationState> everything_;
  std::vector<RegFileEntry> backup_;
  std::optional<std::string> backup_path_;
  std::string backup_note_;
  std::map<std::string, PolicyFileState> files_now_;  // by path
  std::vector<ValueOutcome> outcomes_;  // one per state of every scope, in the scopes' order
  std::vector<BlockerDone> blockers_done_;
  std::vector<bool> came_back_;
  int returned_ = 0;
  std::vector<StillDisabled> still_;      // what disables a feature asked for, after it
  std::vector<RegistryError> unwritten_;  // the hives the commit could not write
  bool failed_ = false;
  bool nothing_to_back_up_ = false;  // the fix had nothing to change: no backup was written
  std::string history_error_;        // the history of fixes could not be written
};

}  // namespace

CliResult Fix(RunContext& run, const CliOptions& o) {
  if (o.backup && o.no_backup) return run.Fail(o, run.t.backup_conflict);
  if (!o.dry_run)
    if (auto refusal = run.RefuseHibernated(o)) return *refusal;
  return FixRun(run, o).Run();
}

}  // namespace qm
