// status: every known place of every feature, what else keeps it from starting and the local Group
// Policy entries that set it, for the machine and each chosen user; exit 1 when any is disabled.
// A place that disables although a fix cleared it before is marked: something puts it back.
#include <algorithm>
#include <set>

#include "cli/commands.h"
#include "cli/history.h"
#include "cli/profile_report.h"
#include "cli/report.h"
#include "cli/selection.h"
#include "cli/summary.h"
#include "platform/text_util.h"

namespace qm {
namespace {

struct StatusReport {
  bool any_error = false;
  std::vector<int> disabled;  // features and groups judged that are disabled
  // Associations and exclusions named on the line that a fix with the same words would change.
  int named_changes = 0;
  std::vector<int> shown_disabled;  // every feature and group disabled, judged or not
  std::string text;
  std::vector<LocationState> everything;
  Json features = Json::array();
  Json users = Json::array();
  Json policy_files = Json::array();
  Json not_blocking = Json::array();  // changed, but keeping no feature from starting
  // What fixes cleared before (from the history), and what of it is back.
  std::vector<HistoryEntry> history;
  std::string history_problem;
  std::set<std::string> back;  // the places back, each once (user and name)
  std::vector<int> back_features;
  // Who what disables each feature judged is about: everyone (a machine-wide place) or people.
  Whom whom;
};

// Where a place back after a fix looks for what put it back.
struct Look {
  const RunContext& run;
  const std::vector<Scope>& scopes;
  StatusReport& rep;
};

bool HasLocations(int feature) {
  const auto all = AllLocations();
  return std::any_of(all.begin(), all.end(),
                     [feature](const PolicyLocation* loc) { return loc->feature == feature; });
}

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

// When a fix cleared the place before and it disables again: when, and how often since.
std::optional<ClearedBefore> Back(const Look& look, const Scope& scope, const std::string& place,
                                  bool blocks) {
  if (!blocks || look.rep.history.empty()) return std::nullopt;
  return FindCleared(look.rep.history, HistoryUser(look.run, scope, place), place);
}

std::string BackText(const RunContext& run, const ClearedBefore& c, const std::string& writers) {
  return c.times_since == 0
             ? FormatText(run.t.back_since_one, {c.first, writers})
             : FormatText(run.t.back_since, {c.first, std::to_string(c.times_since), writers});
}

Json BackJson(const std::optional<ClearedBefore>& c, const std::string& writers) {
  if (!c) return nullptr;
  return {
      {"first_cleared", c->first}, {"times_since", c->times_since}, {"likely_writers", writers}};
}

// A place that disables a judged feature: counted for the summary's "for whom", and when it is
// back after a fix, for its "back" part.
void Count(const Look& look, const Scope& scope, const std::string& place, bool judged,
           bool came_back, int feature) {
  StatusReport& rep = look.rep;
  if (came_back) {
    rep.back.insert(HistoryUser(look.run, scope, place) + "|" + place);
    if (std::find(rep.back_features.begin(), rep.back_features.end(), feature) ==
        rep.back_features.end())
      rep.back_features.push_back(feature);
  }
  if (!judged) return;
  rep.whom.Add(feature, HistoryUser(look.run, scope, place));
}

// One feature across every scope, as JSON; *blocked when anything disables it.
Json FeatureJson(const Look& look, int feature, bool judged, bool* blocked) {
  const RunContext& run = look.run;
  Json records = Json::array();
  Json blocked_by = Json::array();
  Json set_by_files = Json::array();  // written again at every Group Policy refresh
  for (const Scope& scope : look.scopes) {
    for (const LocationState& s : scope.states) {
      if (s.where->feature != feature) continue;
      *blocked = *blocked || s.blocks();
      const std::string place = s.where->FullName();
      const auto back = Back(look, scope, place, s.blocks());
      if (s.blocks()) Count(look, scope, place, judged, back.has_value(), feature);
      Json record = LocationJson(*s.where);
      record["user"] = UserJson(run, scope, s.where->FullName());
      AddValueJson(record, s.value);
      record["disables"] = s.disables();
      record["verdict"] = VerdictKey(s.verdict());
      record["preference"] = s.where->preference;
      record["error"] = s.error ? Json(s.error->reason()) : Json(nullptr);
      record["came_back"] =
          BackJson(back, back ? LikelyWriters(run, *s.where, scope, look.scopes) : "");
      records.push_back(std::move(record));
    }
    for (const Blocker& b : scope.blockers) {
      if (std::find(b.features.begin(), b.features.end(), feature) == b.features.end()) continue;
      *blocked = *blocked || b.blocks();
      const auto back = Back(look, scope, b.name, b.blocks());
      if (b.blocks()) Count(look, scope, b.name, judged, back.has_value(), feature);
      Json record = BlockerJson(b);
      record["user"] = UserJson(run, scope, b.name);
      record["came_back"] = BackJson(back, back ? LikelyWriters(run, b, scope, look.scopes) : "");
      blocked_by.push_back(std::move(record));
    }
    for (const PolSetting& p : PolSettings(scope, feature)) {
      *blocked = *blocked || p.disables;
      if (p.disables && judged) {
        look.rep.whom.Add(feature, UserJson(run, scope, p.file->which).is_null()
                                       ? std::string()
                                       : HistoryUser(run, scope, "HKEY_CURRENT_USER\\"));
      }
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

// A feature's places in one scope, as text; empty when the scope has none of them. Unless
// `verbose`, only the places that disable it (or could not be read) are listed under it.
std::string FeatureText(const Look& look, const Scope& scope, int feature, bool judged,
                        bool verbose, bool* any_error) {
  const RunContext& run = look.run;
  bool blocked = false, surely = false, any = false;
  std::string lines;
  for (const LocationState& s : scope.states) {
    if (s.where->feature != feature) continue;
    any = true;
    blocked = blocked || s.blocks();
    surely = surely || s.disables();
    *any_error = *any_error || s.error.has_value();
    if (!verbose && !s.blocks() && !s.error) continue;
    lines += std::string("    ") + (s.blocks() ? "* " : "  ") + ShortName(*s.where) +
             (s.where->in_window() ? std::string(" [") + run.t.window_value + "]" : "") + ": " +
             StateText(run, s);
    if (const auto back = Back(look, scope, s.where->FullName(), s.blocks()))
      lines += "; " + BackText(run, *back, LikelyWriters(run, *s.where, scope, look.scopes));
    lines += "\n";
  }
  for (const PolSetting& p : PolSettings(scope, feature)) {
    any = true;
    blocked = blocked || p.disables;
    surely = surely || p.disables;
    if (!verbose && !p.disables) continue;
    lines += std::string("    ") + (p.disables ? "* " : "  ") + PolEntryName(*p.file, *p.entry) +
             " = " + DataText(RegValue{p.entry->type, p.entry->data}) + ": " +
             FormatText(run.t.pol_set_by, {PolFileLabel(*p.file, run.t)}) + "\n";
  }
  // What keeps the feature's programs from starting here (a debugger, a run list, an
  // association; listed below) disables it as surely as a value. A group that has no places of
  // its own (the sign-in screen's debuggers) is said with the machine's values.
  if (scope.machine && !HasLocations(feature)) any = true;
  if (any)
    for (const Blocker& b : scope.blockers)
      if (b.blocks() &&
          std::find(b.features.begin(), b.features.end(), feature) != b.features.end())
        blocked = surely = true;
  if (!any) return {};
  const char* verdict = surely    ? run.t.disabled
                        : blocked ? run.t.may_be_disabled
                                  : run.t.not_disabled;
  const std::string note = blocked && !judged ? std::string(" - ") + run.t.not_judged : "";
  return FeatureHeading(feature, run.lang) + ": " + verdict + note + "\n" + lines;
}

// One scope's part of the report: its heading, each feature, its blockers and damaged files.
void AddScope(const Look& look, const CliOptions& o, const Selection& sel, const Scope& scope) {
  const RunContext& run = look.run;
  StatusReport& rep = look.rep;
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
    rep.text += FeatureText(look, scope, feature, Judged(sel, feature), o.verbose, &rep.any_error);
  // Briefly, the blockers that block (or could not be read), the changes named to make, and
  // every exclusion, which only the word removes.
  const auto shown = [&o](const Blocker& b) {
    return o.verbose || b.blocks() || b.error || b.planned() || b.kind == BlockerKind::kExclusion;
  };
  if (std::any_of(scope.blockers.begin(), scope.blockers.end(), shown))
    rep.text += std::string(run.t.blockers_heading) + "\n";
  for (const Blocker& b : scope.blockers) {
    rep.any_error = rep.any_error || b.error.has_value();
    if (shown(b)) {
      rep.text += "    " + std::string(b.blocks() ? "* " : "  ") + BlockerLine(run, b);
      if (const auto back = Back(look, scope, b.name, b.blocks()))
        rep.text += "; " + BackText(run, *back, LikelyWriters(run, b, scope, look.scopes));
      rep.text += "\n";
    }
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

std::string Summary(const RunContext& run, const CliOptions& o, const Selection& sel,
                    const StatusReport& rep, int exit_code) {
  const CliTexts& t = run.t;
  Whom whom = rep.whom;
  whom.users_named = o.user.has_value();
  std::vector<std::string> parts = {DisabledPart(t, rep.disabled, whom, sel.features.size())};
  if (!rep.back_features.empty())
    parts.push_back(FormatText(t.sum_back, {FeatureNames(rep.back_features)}));
  if (exit_code == kExitError) parts.push_back(t.sum_errors);
  return SummaryOf(parts);
}

void Print(const RunContext& run, const CliOptions& o, const Selection& sel, StatusReport& rep,
           CliResult& r) {
  const std::string warning = GroupPolicyWarning(run, rep.everything);
  const std::string console = ConsoleWarning(run, o);
  const std::string managed = ManagedWarning(run, sel, rep.shown_disabled);
  r.summary = Summary(run, o, sel, rep, r.exit_code);
  r.came_back = !rep.back.empty();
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
    doc["disabled_features"] = rep.disabled.size();
    doc["came_back"] = rep.back.size();
    doc["history_problem"] =
        rep.history_problem.empty() ? Json(nullptr) : Json(rep.history_problem);
    doc["features"] = std::move(rep.features);
    doc["group_policy_files"] = std::move(rep.policy_files);
    doc["not_blocking"] = std::move(rep.not_blocking);
    run.AddOfflineJson(doc);
    doc["summary"] = r.summary;
    doc["exit_code"] = r.exit_code;
    r.json = JsonText(doc);
    if (o.json) {
      r.out = r.json;
      return;
    }
  }
  // The window's twelve alone are said as before; any other choice by how many were asked.
  const bool twelve = sel.features == std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::string count = std::to_string(rep.disabled.size());
  r.out = rep.text + "\n" +
          (!twelve && !sel.features.empty()
               ? FormatText(run.t.summary_judged, {count, std::to_string(sel.features.size())})
           : !rep.disabled.empty() ? FormatText(run.t.summary_disabled, {count})
                                   : std::string(run.t.summary_clear)) +
          "\n";
  if (rep.named_changes > 0)
    r.out += FormatText(run.t.summary_named, {std::to_string(rep.named_changes)}) + "\n";
  if (!warning.empty()) r.out += warning + "\n";
  if (!managed.empty()) r.out += managed + "\n";
  if (!console.empty()) r.out += console + "\n";
  if (!rep.back.empty()) r.out += std::string(run.t.back_remedy) + "\n";
  if (!rep.history_problem.empty()) r.out += rep.history_problem + "\n";
  if (const std::string note = run.EndNotes(false); !note.empty()) r.out += note + "\n";
  r.out += r.summary + "\n";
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
  rep.history = ReadHistory(run, &rep.history_problem);
  const Look look{run, scopes, rep};
  for (int feature = 1; feature <= kLastFeature; ++feature) {
    bool blocked = false;
    const bool judged = Judged(sel, feature);
    rep.features.push_back(FeatureJson(look, feature, judged, &blocked));
    if (blocked) rep.shown_disabled.push_back(feature);
    if (blocked && judged) rep.disabled.push_back(feature);
  }
  for (const Scope& scope : scopes) AddScope(look, o, sel, scope);
  // Whom the profile list held that was not checked, each with why: nobody is dropped silently.
  rep.text += LeftOutText(run.left_out, run.t);
  if (run.no_people) {
    rep.any_error = true;
    rep.text += std::string(run.t.no_people) + "\n";
  }
  ReleaseHives(run, scopes, r);
  r.exit_code = rep.any_error || !run.left_loaded.empty()        ? kExitError
                : !rep.disabled.empty() || rep.named_changes > 0 ? kExitDisabled
                                                                 : kExitClear;
  Print(run, o, sel, rep, r);
  return r;
}

}  // namespace qm
