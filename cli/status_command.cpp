// status: every known place of every feature, what else keeps it from starting and the local Group
// Policy entries that set it, for the machine and each chosen user; exit 1 when any is disabled.
#include <algorithm>

#include "cli/commands.h"
#include "cli/profile_report.h"
#include "cli/report.h"
#include "cli/selection.h"
#include "platform/text_util.h"

namespace qm {
namespace {

struct StatusReport {
  bool any_error = false;
  int disabled = 0;  // features and groups judged that are disabled
  // Associations and exclusions named on the line that a fix with the same words would change.
  int named_changes = 0;
  std::vector<int> shown_disabled;  // every feature and group disabled, judged or not
  std::string text;
  std::vector<LocationState> everything;
  Json features = Json::array();
  Json users = Json::array();
  Json policy_files = Json::array();
  Json not_blocking = Json::array();  // changed, but keeping no feature from starting
};

bool Judged(const Selection& sel, int feature) {
  return std::find(sel.features.begin(), sel.features.end(), feature) != sel.features.end();
}

// Every feature and group is read and shown; what is judged is chosen by the words.
void ReadScope(const RunContext& run, const CliOptions& o, Scope& scope,
               const std::vector<Scope>& scopes) {
  if (!scope.registry) return;
  scope.states = ReadLocations(*scope.registry, scope.Filter(AllLocations()));
  scope.KeepBlockers(
      FindBlockers(*scope.registry, EveryFeatureAndGroup(), o.associations, o.exclusions));
  ReadPolicyFiles(run, scope, scopes);
}

// One feature across every scope, as JSON; *blocked when anything disables it.
Json FeatureJson(const RunContext& run, const std::vector<Scope>& scopes, int feature, bool judged,
                 bool* blocked) {
  Json records = Json::array();
  Json blocked_by = Json::array();
  Json set_by_files = Json::array();  // written again at every Group Policy refresh
  for (const Scope& scope : scopes) {
    for (const LocationState& s : scope.states) {
      if (s.where->feature != feature) continue;
      *blocked = *blocked || s.blocks();
      Json record = LocationJson(*s.where);
      record["user"] = UserJson(run, scope, s.where->FullName());
      AddValueJson(record, s.value);
      record["disables"] = s.disables();
      record["verdict"] = VerdictKey(s.verdict());
      record["preference"] = s.where->preference;
      record["error"] = s.error ? Json(s.error->reason()) : Json(nullptr);
      records.push_back(std::move(record));
    }
    for (const Blocker& b : scope.blockers) {
      if (std::find(b.features.begin(), b.features.end(), feature) == b.features.end()) continue;
      *blocked = *blocked || b.blocks();
      Json record = BlockerJson(b);
      record["user"] = UserJson(run, scope, b.name);
      blocked_by.push_back(std::move(record));
    }
    for (const PolSetting& p : PolSettings(scope, feature)) {
      *blocked = *blocked || p.disables;
      Json record = PolEntryJson(*p.file, *p.entry, p.features);
      record["disables"] = p.disables;
      record["user"] = UserJson(run, scope, p.file->which);
      set_by_files.push_back(std::move(record));
    }
  }
  return {{"number", feature},
          {"name", kPolicyFeatures[feature - 1].short_name},
          {"title", FeatureTitle(feature, run.lang)},
          {"disabled", *blocked},
          {"judged", judged},
          {"locations", std::move(records)},
          {"blockers", std::move(blocked_by)},
          {"group_policy_entries", std::move(set_by_files)}};
}

// A feature's places in one scope, as text; empty when the scope has none of them.
std::string FeatureText(const RunContext& run, const Scope& scope, int feature, bool judged,
                        bool* any_error) {
  bool blocked = false, surely = false, any = false;
  std::string lines;
  for (const LocationState& s : scope.states) {
    if (s.where->feature != feature) continue;
    any = true;
    blocked = blocked || s.blocks();
    surely = surely || s.disables();
    *any_error = *any_error || s.error.has_value();
    lines += std::string("    ") + (s.blocks() ? "* " : "  ") + ShortName(*s.where) +
             (s.where->in_window() ? std::string(" [") + run.t.window_value + "]" : "") + ": " +
             StateText(run, s) + "\n";
  }
  for (const PolSetting& p : PolSettings(scope, feature)) {
    any = true;
    blocked = blocked || p.disables;
    surely = surely || p.disables;
    lines += std::string("    ") + (p.disables ? "* " : "  ") + PolEntryName(*p.file, *p.entry) +
             " = " + DataText(RegValue{p.entry->type, p.entry->data}) + ": " +
             FormatText(run.t.pol_set_by, {PolFileLabel(*p.file, run.t)}) + "\n";
  }
  if (!any) return {};
  const char* verdict = surely    ? run.t.disabled
                        : blocked ? run.t.may_be_disabled
                                  : run.t.not_disabled;
  const std::string note = blocked && !judged ? std::string(" - ") + run.t.not_judged : "";
  return FeatureHeading(feature, run.lang) + ": " + verdict + note + "\n" + lines;
}

// One scope's part of the report: its heading, each feature, its blockers and damaged files.
void AddScope(const RunContext& run, const CliOptions& o, const Selection& sel, const Scope& scope,
              StatusReport& rep) {
  for (const PolicyFileState& f : scope.pol_files) {
    if (f.duplicate) continue;  // listed where it was read first
    Json record = PolFileJson(f);
    record["user"] = UserJson(run, scope, f.which);
    rep.policy_files.push_back(std::move(record));
  }
  if (o.user) rep.text += SectionHeading(run, scope);
  if (!scope.error.empty()) {
    rep.any_error = true;
    rep.text += "    " + FormatText(run.t.user_unreachable, {scope.error}) + "\n";
  }
  if (scope.profile) rep.users.push_back(UserRecord(run, scope));
  rep.everything.insert(rep.everything.end(), scope.states.begin(), scope.states.end());
  for (int feature = 1; feature <= kLastFeature; ++feature)
    rep.text += FeatureText(run, scope, feature, Judged(sel, feature), &rep.any_error);
  if (!scope.blockers.empty()) rep.text += std::string(run.t.blockers_heading) + "\n";
  for (const Blocker& b : scope.blockers) {
    rep.any_error = rep.any_error || b.error.has_value();
    rep.text += "    " + std::string(b.blocks() ? "* " : "  ") + BlockerLine(run, b) + "\n";
    // What fix with the same words changes beyond the features: named, so judged.
    if (b.planned() && (b.features.empty() || b.kind == BlockerKind::kExclusion))
      ++rep.named_changes;
    if (!b.features.empty()) continue;
    Json record = BlockerJson(b);
    record["user"] = UserJson(run, scope, b.name);
    rep.not_blocking.push_back(std::move(record));
  }
  // A damaged or unreadable file is said and left alone; the rest of the report stands.
  for (const PolicyFileState& f : scope.pol_files) {
    if (f.error.empty() || f.duplicate) continue;
    rep.any_error = true;
    rep.text +=
        "    " + FormatText(run.t.pol_file_problem, {PolFileLabel(f, run.t), f.error}) + "\n";
  }
}

void Print(const RunContext& run, const CliOptions& o, const Selection& sel, StatusReport& rep,
           CliResult& r) {
  const std::string warning = GroupPolicyWarning(run, rep.everything);
  const std::string console = ConsoleWarning(run, o);
  const std::string managed = ManagedWarning(run, sel, rep.shown_disabled);
  if (o.json || o.report) {
    Json doc = run.Head("status");
    doc["judged"] = sel.features;
    doc["named_changes"] = rep.named_changes;
    doc["managed"] = ManagedJson(sel);
    doc["managed_warning"] = !managed.empty();
    AddGroupPolicy(run, doc, warning);
    AddConsoleWarning(run, doc, console);
    if (o.user) {
      doc["users"] = std::move(rep.users);
      doc["no_people"] = run.no_people;
      doc["profiles_left_out"] = LeftOutJson(run.left_out);
    }
    doc["disabled_features"] = rep.disabled;
    doc["features"] = std::move(rep.features);
    doc["group_policy_files"] = std::move(rep.policy_files);
    doc["not_blocking"] = std::move(rep.not_blocking);
    run.AddOfflineJson(doc);
    doc["exit_code"] = r.exit_code;
    r.json = JsonText(doc);
    if (o.json) {
      r.out = r.json;
      return;
    }
  }
  // The window's twelve alone are said as before; any other choice by how many were asked.
  const bool twelve = sel.features == std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::string count = std::to_string(rep.disabled);
  r.out = rep.text + "\n" +
          (!twelve && !sel.features.empty()
               ? FormatText(run.t.summary_judged, {count, std::to_string(sel.features.size())})
           : rep.disabled > 0 ? FormatText(run.t.summary_disabled, {count})
                              : std::string(run.t.summary_clear)) +
          "\n";
  if (rep.named_changes > 0)
    r.out += FormatText(run.t.summary_named, {std::to_string(rep.named_changes)}) + "\n";
  if (!warning.empty()) r.out += warning + "\n";
  if (!managed.empty()) r.out += managed + "\n";
  if (!console.empty()) r.out += console + "\n";
  if (const std::string note = run.EndNotes(false); !note.empty()) r.out += note + "\n";
}

}  // namespace

CliResult Status(RunContext& run, const CliOptions& o) {
  CliResult r;
  auto registry = run.Open(o, &r);
  if (!registry) return r;
  std::vector<Scope> scopes;
  if (!OpenScopes(run, o, *registry, &scopes, &r)) return r;
  for (Scope& scope : scopes) ReadScope(run, o, scope, scopes);
  const Selection sel = Select(run, o, *registry);

  StatusReport rep;
  for (int feature = 1; feature <= kLastFeature; ++feature) {
    bool blocked = false;
    const bool judged = Judged(sel, feature);
    rep.features.push_back(FeatureJson(run, scopes, feature, judged, &blocked));
    if (blocked) rep.shown_disabled.push_back(feature);
    if (blocked && judged) ++rep.disabled;
  }
  for (const Scope& scope : scopes) AddScope(run, o, sel, scope, rep);
  // Whom the profile list held that was not checked, each with why: nobody is dropped silently.
  rep.text += LeftOutText(run.left_out, run.t);
  if (run.no_people) {
    rep.any_error = true;
    rep.text += std::string(run.t.no_people) + "\n";
  }
  ReleaseHives(run, scopes, r);
  r.exit_code = rep.any_error || !run.left_loaded.empty()   ? kExitError
                : rep.disabled > 0 || rep.named_changes > 0 ? kExitDisabled
                                                            : kExitClear;
  Print(run, o, sel, rep, r);
  return r;
}

}  // namespace qm
