// undo: puts back what a fix changed, from the fix's own backup: each value into the hive it came
// from (each user's by SID), each local Group Policy file from its copy beside the backup. A file
// that is not such a backup is refused before anything changes.
#include <algorithm>

#include "cli/backup.h"
#include "cli/commands.h"
#include "cli/log.h"
#include "cli/report.h"
#include "cli/summary.h"
#include "platform/text_util.h"
#include "policy/reg_file.h"
#include "policy/undo.h"

namespace qm {
namespace {

// The values of one user of the backup (or of the registry as it is), and how they go back.
struct Group {
  std::string sid;  // empty: the registry as it is
  std::vector<RegFileEntry> entries;
  UndoPlan plan;
};

bool SameSid(const std::string& a, const std::string& b) { return AsciiLower(a) == AsciiLower(b); }

// A .reg file as regedit writes it when told to (REGEDIT4), or as an editor saves one again
// (UTF-8, perhaps with its byte-order mark): not our backup byte for byte, but likely made from
// one.
bool Resaved(const std::vector<uint8_t>& bytes) {
  std::string head(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64));
  if (head.rfind("\xEF\xBB\xBF", 0) == 0) head.erase(0, 3);
  return head.rfind("REGEDIT4", 0) == 0 || head.rfind("Windows Registry Editor", 0) == 0;
}

class UndoRun {
 public:
  UndoRun(RunContext& run, const CliOptions& o) : run_(run), o_(o), t_(run.t) {}

  CliResult Run() {
    if (o_.operands.empty()) return run_.Fail(o_, t_.undo_needs_file);
    if (o_.operands.size() > 1)
      return run_.Fail(o_, FormatText(t_.undo_one_file, {std::to_string(o_.operands.size())}));
    if (auto refusal = run_.RefuseHibernated(o_)) return *refusal;
    path_ = run_.env.absolute_path(o_.operands[0]);
    if (auto failure = ReadBackup()) return *failure;
    if (auto failure = CheckLog(run_, o_)) return *failure;
    CliResult r;
    registry_ = run_.Open(o_, &r);
    if (!registry_) return r;
    std::optional<CliResult> failure = ReachUsers();
    if (!failure) failure = ChooseForFiles();
    if (failure) {
      ReleaseHives(run_, scopes_, *failure);
      return *failure;
    }
    PutBack();
    Commit(r);
    const std::string log_error = AppendLog(run_, o_, LogLines());
    ReleaseHives(run_, scopes_, r);
    failed_ = failed_ || !log_error.empty() || !run_.left_loaded.empty();
    r.exit_code = failed_ || NoneChosen() ? kExitError : kExitClear;
    if (!log_error.empty())
      r.err += "quillmar-cli: " + FormatText(t_.log_failed, {Printable(log_error)}) + "\n";
    r.summary = Summary();
    r.out = o_.json ? JsonReport(r.exit_code, r.summary) : TextReport() + r.summary + "\n";
    return r;
  }

 private:
  // The backup read and checked whole: its values grouped by user, each group's plan, and the
  // Group Policy files the fix copied beside it. The failure when it is not such a backup.
  std::optional<CliResult> ReadBackup() {
    std::string error;
    const auto bytes = run_.env.read_file(path_, &error);
    if (!bytes) return run_.Fail(o_, FileErrorText(t_, error));
    RegFileError problem{};
    std::vector<std::string> comments;
    const auto entries = ReadRegFile(*bytes, &problem, &comments);
    if (!entries) {
      const char* const what[] = {
          t_.problem_not_unicode, t_.problem_no_header,   t_.problem_bad_key,
          t_.problem_deletion,    t_.problem_outside_key, t_.problem_bad_line,
          t_.problem_bad_data,    t_.problem_duplicate,   t_.problem_too_large};
      return run_.Fail(o_, FormatText(t_.not_our_file,
                                      {Printable(path_), std::to_string(problem.line),
                                       what[static_cast<int>(problem.problem)] +
                                           std::string(!Resaved(*bytes)   ? ""
                                                       : run_.env.offline ? t_.resaved_hint_offline
                                                                          : t_.resaved_hint)}));
    }
    if (auto failure = ReadPolicyFileRecords(comments)) return failure;
    if (auto failure = GroupByUser(*entries)) return failure;
    return PlanGroups();
  }

  // The Group Policy files the fix changed, each copied beside the backup.
  std::optional<CliResult> ReadPolicyFileRecords(const std::vector<std::string>& comments) {
    for (const std::string& c : comments) {
      const PolCopyLineRead read = ReadPolCopyLine(c);
      if (read.bad)
        return run_.Fail(o_, FormatText(t_.pol_bad_record, {Printable(path_), Printable(c)}));
      if (!read.record) continue;
      PolicyFileState f;
      f.which = read.record->file;
      f.copy = FolderOf(path_) + read.record->copy_name;
      f.path = run_.env.system_file ? run_.env.system_file(f.which.BelowSystem32()) : std::string();
      if (f.path.empty())
        return run_.Fail(o_, FormatText(t_.pol_bad_record, {Printable(path_), Printable(c)}));
      pol_files_.push_back(std::move(f));
    }
    return std::nullopt;
  }

  // Per-user values of a backup are HKEY_USERS\<SID>\...: each goes back to that user, as that
  // user's HKEY_CURRENT_USER. Groups in the file's order, the registry as it is first.
  std::optional<CliResult> GroupByUser(const std::vector<RegFileEntry>& entries) {
    groups_.resize(1);
    for (const RegFileEntry& e : entries) {
      const bool per_user = AsciiLower(e.key.substr(0, 11)) == "hkey_users\\";
      const std::optional<UserValueName> user = per_user ? CurrentUserName(e.key) : std::nullopt;
      if (per_user && !user)
        return run_.Fail(o_, FormatText(t_.outside_locations,
                                        {Printable(path_), Printable(e.key + "\\" + e.value)}));
      const std::string sid = user ? user->sid : std::string();
      auto group = std::find_if(groups_.begin(), groups_.end(),
                                [&sid](const Group& g) { return SameSid(g.sid, sid); });
      if (group == groups_.end()) group = groups_.insert(groups_.end(), Group{sid, {}, {}});
      group->entries.push_back(user ? RegFileEntry{user->name, e.value, e.data} : e);
    }
    return std::nullopt;
  }

  std::optional<CliResult> PlanGroups() {
    for (Group& g : groups_) {
      g.plan = PlanUndo(g.entries);
      const std::string where = g.sid.empty() ? std::string() : "HKEY_USERS\\" + g.sid + " ";
      if (g.plan.outside)
        return run_.Fail(
            o_, FormatText(t_.outside_locations,
                           {Printable(path_), Printable(where + g.plan.outside->key + "\\" +
                                                        g.plan.outside->value)}));
      if (g.plan.unsupported) {
        const RegFileEntry& u = *g.plan.unsupported;
        return run_.Fail(
            o_, FormatText(t_.undo_unsupported,
                           {Printable(path_), Printable(where + u.key + "\\" + u.value),
                            TypeName(u.data.type) + ", " + std::to_string(u.data.data.size()) +
                                " bytes"}));
      }
    }
    return std::nullopt;
  }

  // The profiles, read once when first needed; *failure set when --user chooses nobody.
  bool ChooseUsers(Scope* scope, std::optional<CliResult>* failure) {
    try {
      if (!profiles_) profiles_ = ReadProfiles(*registry_, run_.env.profile_lookups);
      if (o_.user && !chosen_)
        chosen_ = SelectUsers(*profiles_, *o_.user, run_.env.current_sid,
                              run_.env.offline ? std::string() : run_.env.computer);
    } catch (const RegistryError& e) {
      if (!scope) {
        *failure = run_.Fail(o_, FormatText(t_.user_problem, {Printable(*o_.user), e.reason()}));
        return false;
      }
      scope->error = e.reason();
    }
    // "all" of a list without a person chooses nobody: each user of the backup then has no
    // profile here (exit 2), and the machine's values still go back.
    if (chosen_ && !chosen_->ok() && chosen_->problem != SelectionProblem::kNoPeople) {
      *failure = run_.Fail(o_, SelectionMessage(run_, o_, *chosen_));
      return false;
    }
    return true;
  }

  bool Chosen(const std::string& sid) const {
    return std::any_of(chosen_->profiles.begin(), chosen_->profiles.end(),
                       [&sid](const Profile& p) { return SameSid(p.sid, sid); });
  }

  // Each user of the file reached through their hive; with --user, only the users it names.
  std::optional<CliResult> ReachUsers() {
    std::optional<CliResult> failure;
    for (const Group& g : groups_) {
      Scope scope;
      if (g.sid.empty()) {
        scope.registry = registry_.get();
        scopes_.push_back(std::move(scope));
        continue;
      }
      scope.machine = false;
      if (!ChooseUsers(&scope, &failure)) return failure;
      if (profiles_) {
        const auto found = std::find_if(profiles_->profiles.begin(), profiles_->profiles.end(),
                                        [&g](const Profile& p) { return SameSid(p.sid, g.sid); });
        if (found == profiles_->profiles.end()) {
          scope.profile.emplace();
          scope.profile->sid = scope.profile->name = g.sid;
          scope.profile->kind = KindOfSid(g.sid);
          scope.error = FormatText(t_.no_profile_for, {g.sid});
          scope.unknown = true;
        } else {
          scope.profile = *found;
        }
      }
      if (chosen_ && chosen_->problem != SelectionProblem::kNoPeople && !Chosen(g.sid)) {
        scope.skipped = true;  // not chosen: left as it is
      } else if (scope.error.empty()) {
        ReachUserHive(run_, *registry_, scope);
      }
      scopes_.push_back(std::move(scope));
    }
    return std::nullopt;
  }

  // With --user, a user's own Group Policy file goes back only for a chosen user; the files of
  // the administrators and of everyone else go back as the machine's do.
  std::optional<CliResult> ChooseForFiles() {
    const bool user_files =
        std::any_of(pol_files_.begin(), pol_files_.end(),
                    [](const PolicyFileState& f) { return f.which.ForOneUser(); });
    std::optional<CliResult> failure;
    if (o_.user && user_files && !chosen_) ChooseUsers(nullptr, &failure);
    return failure;
  }

  // What outcome i of group g wrote, and how it is named: the known locations first, then the
  // blockers' values, as ApplyUndo does them.
  const RegValue& Written(size_t g, size_t i) const {
    const UndoPlan& plan = groups_[g].plan;
    return i < plan.values.size() ? plan.values[i].second
                                  : plan.others[i - plan.values.size()].data;
  }
  std::string FullName(size_t g, const ValueOutcome& v) const {
    if (!v.where) return scopes_[g].BackupName(v.name);
    return scopes_[g].BackupKey(*v.where) + "\\" + v.where->value;
  }

  // Every value and file back where it was.
  void PutBack() {
    outcomes_.resize(groups_.size());
    for (size_t g = 0; g < groups_.size(); ++g) {
      Scope& scope = scopes_[g];
      if (scope.skipped) continue;
      if (!scope.registry) {
        failed_ = true;
        continue;
      }
      for (ValueOutcome& v : ApplyUndo(*scope.registry, groups_[g].plan))
        outcomes_[g].push_back(run_.Judged(std::move(v)));
    }
    for (PolicyFileState& f : pol_files_) {
      if (o_.user && f.which.ForOneUser() && !Chosen(f.which.sid)) {
        f.outcome = "skipped";
        f.outcome_text = t_.not_chosen;
        continue;
      }
      RestorePolicyFile(run_, f);
      failed_ = failed_ || f.failed;
    }
  }

  // Offline the values are written now, each hive on its own: a value in a hive that could not
  // be written was not restored.
  void Commit(CliResult& r) {
    const std::vector<RegistryError> unwritten = run_.Commit(*registry_);
    for (const RegistryError& hive : unwritten)
      r.err += "quillmar-cli: " + Printable(hive.reason()) + "\n";
    for (size_t g = 0; g < groups_.size(); ++g)
      for (ValueOutcome& v : outcomes_[g]) {
        const std::string name = v.where ? v.where->FullName() : v.name;
        UnlessWritten(scopes_[g], name, unwritten, &v.outcome, &v.reason);
        failed_ = failed_ || IsFailure(v.outcome);
      }
    failed_ = failed_ || !unwritten.empty();
  }

  std::vector<LogLine> LogLines() const {
    std::vector<LogLine> lines;
    for (size_t g = 0; g < groups_.size(); ++g)
      for (size_t i = 0; i < outcomes_[g].size(); ++i) {
        const ValueOutcome& v = outcomes_[g][i];
        const bool failure = IsFailure(v.outcome);
        lines.push_back({FullName(g, v),
                         v.previous ? DataText(*v.previous)
                         : failure  ? "?"
                                    : "(none)",
                         failure ? "(unchanged)" : DataText(Written(g, i)), OutcomeKey(v.outcome)});
      }
    for (const PolicyFileState& f : pol_files_)
      if (f.outcome != "skipped")
        lines.push_back({f.path, "(file)", f.failed ? "(unchanged)" : f.copy, f.outcome});
    return lines;
  }

  // The backup holds no value and no file.
  bool Empty() const {
    return pol_files_.empty() && std::all_of(groups_.begin(), groups_.end(),
                                             [](const Group& g) { return g.entries.empty(); });
  }
  // --user chose none of the users the backup holds, and it holds nothing else.
  bool NoneChosen() const {
    if (Empty()) return false;
    for (size_t g = 0; g < groups_.size(); ++g)
      if (!scopes_[g].skipped && !groups_[g].entries.empty()) return false;
    return std::all_of(pol_files_.begin(), pol_files_.end(),
                       [](const PolicyFileState& f) { return f.outcome == "skipped"; });
  }

  Json ValuesJson(Json& users) const {
    Json values = Json::array();
    for (size_t g = 0; g < groups_.size(); ++g) {
      if (scopes_[g].profile) {
        Json u = UserRecord(run_, scopes_[g]);
        u["skipped"] = scopes_[g].skipped;
        users.push_back(std::move(u));
      }
      for (size_t i = 0; i < outcomes_[g].size(); ++i) {
        const ValueOutcome& v = outcomes_[g][i];
        Json record = v.where ? LocationJson(*v.where) : Json{{"name", v.name}};
        const std::string& root = v.where ? v.where->root : v.name;
        record["user"] = groups_[g].sid.empty() && root.rfind("HKEY_LOCAL_MACHINE", 0) == 0
                             ? Json(nullptr)
                             : UserJson(run_, scopes_[g]);
        AddValueJson(record, Written(g, i));
        record["outcome"] = OutcomeKey(v.outcome);
        record["reason"] = IsFailure(v.outcome) ? Json(v.reason) : Json(nullptr);
        if (v.outcome == Outcome::kReplaced) {
          Json previous = Json::object();
          AddValueJson(previous, v.previous);
          record["previous"] = std::move(previous);
        }
        values.push_back(std::move(record));
      }
    }
    return values;
  }

  // "Quillmar: 5 value(s) restored from FILE; 1 failed".
  std::string Summary() const {
    int restored = 0, failed = 0;
    for (const std::vector<ValueOutcome>& group : outcomes_)
      for (const ValueOutcome& v : group) {
        restored += v.outcome == Outcome::kRestored || v.outcome == Outcome::kReplaced ? 1 : 0;
        failed += IsFailure(v.outcome) ? 1 : 0;
      }
    for (const PolicyFileState& f : pol_files_) failed += f.failed ? 1 : 0;
    std::vector<std::string> parts = {
        FormatText(t_.sum_restored, {std::to_string(restored), Printable(path_)})};
    if (failed > 0)
      parts.push_back(FormatText(t_.sum_restore_failed, {std::to_string(failed)}));
    else if (failed_)
      parts.push_back(t_.sum_errors);
    return SummaryOf(parts);
  }

  std::string JsonReport(int exit_code, const std::string& summary) const {
    Json users = Json::array();
    Json values = ValuesJson(users);
    Json doc = run_.Head("undo");
    doc["file"] = path_;
    if (groups_.size() > 1) doc["users"] = std::move(users);
    doc["values"] = std::move(values);
    Json policy_files = Json::array();
    for (const PolicyFileState& f : pol_files_)
      policy_files.push_back({{"file", f.path},
                              {"which", f.which.Tag()},
                              {"copy", f.copy},
                              {"outcome", f.outcome},
                              {"reason", f.failed ? Json(f.outcome_text) : Json(nullptr)}});
    doc["group_policy_files"] = std::move(policy_files);
    run_.AddOfflineJson(doc);
    doc["summary"] = summary;
    doc["exit_code"] = exit_code;
    return JsonText(doc);
  }

  std::string TextReport() const {
    std::string out;
    for (size_t g = 0; g < groups_.size(); ++g) {
      const Scope& scope = scopes_[g];
      if (!groups_[g].sid.empty()) out += SectionHeading(run_, scope);
      if (scope.skipped) out += std::string("    ") + t_.not_chosen + "\n";
      if (!scope.error.empty())
        out += "    " + FormatText(t_.user_unreachable, {scope.error}) + "\n";
      for (size_t i = 0; i < outcomes_[g].size(); ++i) {
        const ValueOutcome& v = outcomes_[g][i];
        out += "    " + (v.where ? ShortName(*v.where) : Printable(v.name)) + " = " +
               DataText(Written(g, i)) + ": " + OutcomeText(v, t_) + "\n";
      }
    }
    std::vector<const PolicyFileState*> files;
    for (const PolicyFileState& f : pol_files_) files.push_back(&f);
    out += PolicyFilesText(run_, files);
    out += std::string(failed_        ? t_.undo_incomplete
                       : Empty()      ? t_.undo_empty
                       : NoneChosen() ? t_.undo_none_chosen
                                      : t_.undo_done) +
           "\n";
    if (const std::string note = run_.EndNotes(!Empty() && !NoneChosen()); !note.empty())
      out += note + "\n";
    return out;
  }

  RunContext& run_;
  const CliOptions& o_;
  const CliTexts& t_;
  std::string path_;
  std::vector<Group> groups_;
  std::vector<PolicyFileState> pol_files_;
  std::unique_ptr<RegistryAccess> registry_;
  std::vector<Scope> scopes_;  // one per group, in the groups' order
  std::optional<ProfileList> profiles_;
  std::optional<UserSelection> chosen_;
  std::vector<std::vector<ValueOutcome>> outcomes_;
  bool failed_ = false;
};

}  // namespace

CliResult Undo(RunContext& run, const CliOptions& o) { return UndoRun(run, o).Run(); }

}  // namespace qm
