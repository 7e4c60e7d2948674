/*
 * Builds HTML pages from parsed reports. RunPage lays out one PcReport as facts, a per-feature
 * table, a detail table and warnings; MergePage lays out many as totals and one row per place.
 * Both use Table for the markup and Page for the document shell. Every text from a report or the
 * texts passes HtmlEscape first, while Cell html is taken as already escaped. WriteRunPage ties
 * this to a run by parsing the run's own JSON back with ParseReport and writing the page through
 * the environment.
 */
#include "cli/html_report.h"

#include <algorithm>
#include <map>
#include <set>

namespace qm {
namespace {

// Screen and paper alike: the fonts every Windows has (nothing is fetched), rows that are never
// split across pages, and table headings repeated on each printed page.
constexpr char kStyle[] =
    "body{font-family:\"Segoe UI\",Tahoma,Arial,sans-serif;font-size:11pt;color:#1a1a1a;"
    "margin:2em auto;max-width:62em;padding:0 1em}"
    "h1{font-size:1.5em;margin:0 0 .6em}"
    "h2{font-size:1.15em;margin:1.6em 0 .5em;border-bottom:1px solid #888}"
    "table{border-collapse:collapse;width:100%}"
    "th,td{border:1px solid #aaa;padding:.25em .5em;text-align:left;vertical-align:top}"
    "th{background:#e8e8e8}"
    "table.facts th{width:12em}"
    "td.place,td.data{font-family:Consolas,\"Courier New\",monospace;font-size:.9em}"
    "td.place{overflow-wrap:anywhere}"
    "td.data{overflow-wrap:break-word}"
    ".bad{color:#a40000;font-weight:bold}"
    ".good{color:#1d6b1d}"
    "td.number{text-align:right}"
    ".name{white-space:nowrap}"
    "footer{margin-top:2em;font-size:.85em;color:#555}"
    "@media print{body{margin:0;max-width:none;font-size:9.5pt}"
    "tr,li{break-inside:avoid;page-break-inside:avoid}"
    "thead{display:table-header-group}"
    "h2{break-after:avoid;page-break-after:avoid}"
    "th{-webkit-print-color-adjust:exact;print-color-adjust:exact}}";

// Every text put on a page passes here.
std::string Escaped(std::string_view text) { return HtmlEscape(text); }

// One table cell: html is inserted as is, and css, when set, becomes its class attribute.
struct Cell {
  std::string html;           // already escaped
  const char* css = nullptr;  // class
};

std::string Table(const std::vector<std::string>& headings,
                  const std::vector<std::vector<Cell>>& rows, const char* css = nullptr) {
  // Headings are escaped here; cell html is not, so callers escape it.
  std::string out = css ? std::string("<table class=\"") + css + "\">" : "<table>";
  out += "\n<thead><tr>";
  for (const std::string& h : headings) out += "<th>" + Escaped(h) + "</th>";
  out += "</tr></thead>\n<tbody>\n";
  for (const std::vector<Cell>& row : rows) {
    out += "<tr>";
    for (const Cell& c : row)
      out += (c.css ? std::string("<td class=\"") + c.css + "\">" : std::string("<td>")) + c.html +
             "</td>";
    out += "</tr>\n";
  }
  return out + "</tbody>\n</table>\n";
}

// A merge's table is wide: as wide as the window lets it be, and printed across the sheet.
constexpr char kWide[] = "body{max-width:100em}@page{size:landscape}";

std::string Page(const std::string& title, const std::string& body, CliLanguage lang,
                 const char* print_style = "") {
  // Spanish pages are marked "es" and every other language "en". print_style comes after kStyle,
  // so its rules take over the same selectors.
  return std::string("<!DOCTYPE html>\n<html lang=\"") +
         (lang == CliLanguage::kSpanish ? "es" : "en") +
         "\">\n<head>\n<meta charset=\"utf-8\"/>\n"
         "<meta name=\"viewport\" content=\"width=device-width\"/>\n<title>" +
         Escaped(title) + "</title>\n<style>" + kStyle + print_style +
         "</style>\n</head>\n<body>\n" + body + "</body>\n</html>\n";
}

std::string Footer(const CliTexts& t, const std::string& version) {
  return "<footer>" + Escaped(FormatText(t.page_footer, {version})) + "</footer>\n";
}

std::string FeatureName(int feature, CliLanguage lang) {
  // Numbers outside 1..kLastFeature, 0 included, show the no-feature text; others read as the
  // number followed by the title.
  if (feature < 1 || feature > kLastFeature) return TextsFor(lang).page_no_feature;
  return std::to_string(feature) + " " + FeatureTitle(feature, lang);
}

std::string UserName(const std::string& user, const CliTexts& t) {
  // An empty user is the machine-wide one, shown as every user.
  return user.empty() ? t.page_every_user : user;
}

// Outcomes after which the place no longer disables anything (or, in a trial run, would not).
bool Repaired(const ReportRow& row) {
  // A came-back row is never repaired, whatever its state. A state not in the list is not repaired
  // either.
  for (const char* done :
       {"cleared", "written_back", "restored", "left", "would_clear", "would_write_back"})
    if (row.state == done) return !row.came_back;
  return false;
}

bool Contains(const std::vector<int>& list, int n) {
  return std::find(list.begin(), list.end(), n) != list.end();
}

// Every feature the run was about, then any other that a row names, ascending.
std::vector<int> FeaturesShown(const PcReport& pc) {
  // The set removes duplicates and sorts; rows with feature 0 add nothing.
  std::set<int> shown(pc.features.begin(), pc.features.end());
  for (const ReportRow& row : pc.rows)
    if (row.feature != 0) shown.insert(row.feature);
  return {shown.begin(), shown.end()};
}

std::string Verdict(bool disabled, const CliTexts& t) {
  return disabled ? std::string("<span class=\"bad\">") + Escaped(t.page_disabled) + "</span>"
                  : std::string("<span class=\"good\">") + Escaped(t.page_works) + "</span>";
}

// Per feature and person: disabled before the run and after it. A machine-wide place counts for
// every person. The people a feature worked for throughout are one row, "every user", when it
// worked for all of them, and left out otherwise: the page is about what was wrong.
std::string FeatureTable(const PcReport& pc, CliLanguage lang) {
  const CliTexts& t = TextsFor(lang);
  const bool fix = pc.command == "fix";
  std::vector<ReportPerson> people = pc.users;
  // With no users listed, one nameless person with an empty SID is used, and only rows with an
  // empty SID apply to it.
  if (people.empty()) people.push_back({});
  std::vector<std::vector<Cell>> rows;
  const auto add = [&](int feature, const std::string& person, bool before, bool after) {
    std::vector<Cell> cells = {{Escaped(FeatureName(feature, lang))},
                               {Escaped(UserName(person, t))},
                               {Verdict(before, t)}};
    // A trial run changed nothing: what it would have done is said apart.
    if (fix)
      cells.push_back({!pc.dry_run        ? Verdict(after, t)
                       : before && !after ? Escaped(t.page_would_work)
                                          : Verdict(before, t)});
    rows.push_back(std::move(cells));
  };
  for (int feature : FeaturesShown(pc)) {
    bool any = false;
    for (const ReportPerson& person : people) {
      // After starts disabled when the run still lists the feature, and a row applies when it is
      // machine-wide or this person's. Example: one disabled row, cleared but came back, makes
      // both before and after true.
      bool before = false, after = Contains(pc.still_disabled, feature);
      for (const ReportRow& row : pc.rows) {
        if (row.feature != feature || !(row.sid.empty() || row.sid == person.sid)) continue;
        before = before || row.disabled;
        after = after || (row.disabled && !Repaired(row));
      }
      // People it worked for throughout get no row.
      if (!before && !after) continue;
      add(feature, person.name, before, after);
      any = true;
    }
    // A feature with no rows gets one "every user" row saying it works, before and after.
    if (!any) add(feature, "", false, false);
  }
  std::vector<std::string> headings = {t.page_feature, t.page_user,
                                       fix ? t.page_before : t.page_state};
  if (fix) headings.push_back(t.page_after);
  return Table(headings, rows);
}

std::string DetailTable(const PcReport& pc, CliLanguage lang) {
  const CliTexts& t = TextsFor(lang);
  // With no rows, a sentence takes the place of an empty table.
  if (pc.rows.empty()) return "<p>" + Escaped(t.page_nothing) + "</p>\n";
  std::vector<std::vector<Cell>> rows;
  // One row per report row, in report order, with place and data in monospace cells.
  for (const ReportRow& row : pc.rows)
    rows.push_back({{Escaped(FeatureName(row.feature, lang))},
                    {Escaped(UserName(row.user, t))},
                    {Escaped(row.place), "place"},
                    {Escaped(row.data), "data"},
                    {Escaped(RowStateText(row, t))}});
  return Table({t.page_feature, t.page_user, t.page_place, t.page_data, t.page_state}, rows);
}

std::vector<std::string> Warnings(const PcReport& pc, CliLanguage lang) {
  const CliTexts& t = TextsFor(lang);
  const ReportWarnings& w = pc.warnings;
  std::vector<std::string> out;
  // Warnings come in a fixed order: domain, console user, manager, remedy, finish, still disabled,
  // left out, no people, hibernated.
  if (!w.domain.empty()) out.push_back(FormatText(t.group_policy, {w.domain}));
  if (!w.console_user.empty()) out.push_back(FormatText(t.page_console, {w.console_user}));
  if (!w.managed_by.empty()) out.push_back(FormatText(t.page_managed, {w.managed_by}));
  if (!w.remedy.empty()) out.push_back(w.remedy);
  std::string values;
  for (const std::string& v : w.finish_values) values += (values.empty() ? "" : ", ") + v;
  // The comma-joined finish values are said only for "restart" or "sign_out"; any other finish
  // word adds nothing.
  if (w.finish == "restart") out.push_back(FormatText(t.finish_restart, {values}));
  if (w.finish == "sign_out") out.push_back(FormatText(t.finish_sign_out, {values}));
  std::string still;
  for (int f : pc.still_disabled) still += (still.empty() ? "" : ", ") + FeatureName(f, lang);
  if (!still.empty()) out.push_back(FormatText(t.page_still_disabled, {still}));
  std::string left_out;
  // Places left out are joined with semicolons.
  for (const std::string& p : w.left_out) left_out += (left_out.empty() ? "" : "; ") + p;
  if (!left_out.empty()) out.push_back(FormatText(t.page_left_out, {left_out}));
  if (w.no_people) out.push_back(t.no_people);
  if (w.hibernated) out.push_back(t.page_hibernated);
  return out;
}

const char* ResultText(const PcReport& pc, const CliTexts& t) {
  const bool fix = pc.command == "fix";
  // Fix and status share exit codes but word the clear and disabled results differently. Any other
  // code reads as an error.
  switch (pc.exit_code) {
    case kExitClear:
      return fix ? t.page_result_fixed : t.page_result_clear;
    case kExitDisabled:
      return fix ? t.page_result_still : t.page_result_disabled;
    case kExitCameBack:
      return t.page_result_came_back;
    case kExitRestartNeeded:
      return t.page_result_restart;
    default:
      return t.page_result_error;
  }
}

// The run's facts: what a person asks first.
std::string Facts(const PcReport& pc, const CliTexts& t) {
  // A status run is named status whatever dry_run holds; otherwise dry_run picks between trial run
  // and fix.
  const char* what = pc.command == "status" ? t.page_status
                     : pc.dry_run           ? t.page_dry_run
                                            : t.page_fix;
  std::vector<std::pair<const char*, std::string>> facts = {
      {t.page_computer, pc.computer.empty() ? t.page_unknown_computer : pc.computer},
      {t.page_time, pc.time},
      {t.page_what, what}};
  // Only a fix has a backup row, with the no-backup text when pc.backup is empty.
  if (pc.command == "fix")
    facts.push_back({t.page_backup, pc.backup.empty() ? t.page_no_backup : pc.backup});
  facts.push_back({t.page_result, ResultText(pc, t)});
  std::string out = "<table class=\"facts\">\n<tbody>\n";
  for (const auto& [label, value] : facts)
    out += "<tr><th>" + Escaped(label) + "</th><td>" + Escaped(value) + "</td></tr>\n";
  return out + "</tbody>\n</table>\n";
}

}  // namespace

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Printable runs first, so the names it gives control characters have their angle brackets
  // escaped like any other text. The reserve is only a lower bound.
  for (char ch : Printable(text)) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += ch;
    }
  }
  return out;
}

std::string RowStateText(const ReportRow& row, const CliTexts& t) {
  const std::pair<const char*, const char*> kStates[] = {
      {"disables", t.disables},
      {"unusual", t.unusual},
      {"cleared", t.outcome_cleared},
      {"not_there", t.outcome_not_there},
      {"needs_admin", t.outcome_needs_admin},
      {"denied", t.outcome_denied},
      {"would_clear", t.outcome_would_clear},
      {"restored", t.outcome_restored},
      {"written_back", t.outcome_written_back},
      {"left", t.outcome_left},
      {"would_write_back", t.outcome_would_write_back},
  };
  // Starts from the raw state, so an unknown one still shows. Unreadable and failed take the
  // reason, and a known key replaces the text with its words.
  std::string text = row.state;
  if (row.state == "unreadable") text = FormatText(t.read_failed, {row.reason});
  if (row.state == "failed") text = FormatText(t.outcome_failed, {row.reason});
  for (const auto& [key, said] : kStates)
    if (row.state == key) text = said;
  // A came-back note is added to any state, using the same reason field.
  if (row.came_back) text += "; " + FormatText(t.came_back, {row.reason});
  return text;
}

std::string RunPage(const PcReport& pc, CliLanguage lang) {
  const CliTexts& t = TextsFor(lang);
  // Without a computer name, the heading is the plain page title.
  const std::string heading =
      pc.computer.empty() ? t.page_title : FormatText(t.page_run_heading, {pc.computer});
  std::string body = "<h1>" + Escaped(heading) + "</h1>\n";
  body += Facts(pc, t);
  body += "<h2>" + Escaped(t.page_features) + "</h2>\n" + FeatureTable(pc, lang);
  body += "<h2>" + Escaped(pc.command == "fix" ? t.page_details_fix : t.page_details_status) +
          "</h2>\n" + DetailTable(pc, lang);
  // The warnings heading and list appear only when there is something to warn about.
  if (const std::vector<std::string> warnings = Warnings(pc, lang); !warnings.empty()) {
    body += "<h2>" + Escaped(t.page_warnings) + "</h2>\n<ul>\n";
    for (const std::string& w : warnings) body += "<li>" + Escaped(w) + "</li>\n";
    body += "</ul>\n";
  }
  return Page(heading, body + Footer(t, pc.version), lang);
}

std::string MergePage(const std::vector<MergedPc>& pcs,
                      const std::vector<std::pair<std::string, std::string>>& not_merged,
                      CliLanguage lang) {
  const CliTexts& t = TextsFor(lang);
  // Per feature: the PCs it appears on, and its rows; feature -1 is every feature.
  std::map<int, std::pair<std::set<size_t>, size_t>> totals;
  std::vector<std::vector<Cell>> rows;
  for (size_t i = 0; i < pcs.size(); ++i) {
    const PcReport& pc = pcs[i].report;
    // Broken, if need be, between the command and its time only.
    const std::string run =
        Escaped(pc.command) +
        (pc.time.empty() ? "" : ", <span class=\"name\">" + Escaped(pc.time) + "</span>");
    for (const ReportRow& row : pc.rows) {
      // Each row counts twice: under its feature and under -1. Example: PC 0 with two feature-3
      // rows and PC 1 with one give feature 3 two PCs and three places.
      for (int key : {row.feature, -1}) {
        totals[key].first.insert(i);
        ++totals[key].second;
      }
      rows.push_back({{Escaped(pcs[i].name), "name"},
                      {run},
                      {Escaped(UserName(row.user, t))},
                      {Escaped(FeatureName(row.feature, lang))},
                      {Escaped(row.place), "place"},
                      {Escaped(row.data), "data"},
                      {Escaped(RowStateText(row, t))}});
    }
    // A PC with no rows still gets one line saying it is clear, and stays out of the totals.
    if (pc.rows.empty())
      rows.push_back({{Escaped(pcs[i].name), "name"},
                      {run},
                      {},
                      {},
                      {},
                      {},
                      {"<span class=\"good\">" + Escaped(t.page_clear_pc) + "</span>"}});
  }
  std::vector<std::vector<Cell>> total_rows;
  // The map is sorted, so -1 comes first. It is skipped here and added last as the bold
  // all-features row.
  for (const auto& [feature, counts] : totals)
    if (feature != -1)
      total_rows.push_back({{Escaped(FeatureName(feature, lang))},
                            {std::to_string(counts.first.size()), "number"},
                            {std::to_string(counts.second), "number"}});
  const auto all = totals.find(-1);
  // With no rows on any PC there is no -1 entry, and both totals are zero.
  const size_t with_rows = all == totals.end() ? 0 : all->second.first.size();
  total_rows.push_back({{"<strong>" + Escaped(t.page_all_features) + "</strong>"},
                        {std::to_string(with_rows), "number"},
                        {std::to_string(all == totals.end() ? 0 : all->second.second), "number"}});

  const std::string heading = FormatText(t.page_merge_heading, {std::to_string(pcs.size())});
  // with_rows counts the PCs that had any row.
  std::string body =
      "<h1>" + Escaped(heading) + "</h1>\n<p>" +
      Escaped(FormatText(t.page_merged, {std::to_string(pcs.size()), std::to_string(with_rows)})) +
      "</p>\n";
  body += "<h2>" + Escaped(t.page_totals) + "</h2>\n" +
          Table({t.page_feature, t.page_pcs, t.page_places}, total_rows);
  body += "<h2>" + Escaped(t.page_pcs) + "</h2>\n" +
          Table({t.page_computer, t.page_run, t.page_user, t.page_feature, t.page_place,
                 t.page_data, t.page_state},
                rows);
  if (!not_merged.empty()) {
    body += "<h2>" + Escaped(t.page_not_merged) + "</h2>\n<ul>\n";
    for (const auto& [file, why] : not_merged)
      body += "<li>" + Escaped(FormatText(t.report_not_merged, {file, why})) + "</li>\n";
    body += "</ul>\n";
  }
  // The footer names this tool's version, not each report's, and kWide widens the page and prints
  // it landscape.
  return Page(heading, body + Footer(t, kCliVersion), lang, kWide);
}

void WriteRunPage(const RunContext& run, const CliOptions& o, CliResult& r) {
  // Needs o.report set. The path is made absolute when the environment offers absolute_path.
  const std::string path = run.env.absolute_path ? run.env.absolute_path(*o.report) : *o.report;
  // A failure adds a prefixed line to standard error and sets the error exit code, leaving r.out
  // as it was.
  const auto fail = [&r](const std::string& message) {
    r.err += "quillmar-cli: " + message + "\n";
    r.exit_code = kExitError;
  };
  // Without a JSON document there is no run to make a page from.
  if (r.json.empty()) return fail(FormatText(run.t.report_page_no_run, {Printable(path)}));
  std::string problem;
  // The page comes from the run's JSON parsed back by ParseReport, not from the run's state
  // directly.
  const auto pc = ParseReport(std::vector<uint8_t>(r.json.begin(), r.json.end()), run.t, &problem);
  if (!pc) return fail(FormatText(run.t.report_page_failed, {Printable(problem)}));
  const std::string page = RunPage(*pc, run.lang);
  std::string error;
  if (!run.env.write_file(path, std::vector<uint8_t>(page.begin(), page.end()), &error))
    fail(FormatText(run.t.report_page_failed, {FileErrorText(run.t, error)}));
}

}  // namespace qm
