// Reports people read: the page of one status or fix run (--report), and `report`, which merges
// many PCs' JSON documents into CSV or a page; the pages well-formed and escaped, and every bad
// file named while the others are merged.
#include <cctype>

#include "tests/cli/cli_fixture.h"

namespace qm {
namespace {
using namespace cli_fixture;

// Copies each char of the text into one byte, with no encoding step, so the hand-written JSON
// documents below reach the fixture's files map byte for byte.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
// Reads a page the fixture wrote back as text, one char per byte, so the searches below work on
// the exact bytes that were written.
std::string AsText(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Where `page` stops being XML: "" when it is one element (after a doctype) of balanced tags,
// quoted attributes and the five entities of XML or numeric ones. The pages are written so that
// an XML parser takes them, and so that no stray "<" from a value can open a tag.
std::string XmlProblem(const std::string& s) {
  // A stack of the elements that have been opened and not yet closed; a closing tag must name the
  // one on top.
  std::vector<std::string> open;
  // Set once a closing tag empties the stack; any start tag after that would be a second root, so
  // it fails.
  bool root_done = false;
  size_t i = 0;
  // The lambda captures i by reference, so each message names the byte where the scan stopped, not
  // where the tag began.
  const auto at = [&](const std::string& what) { return what + " at byte " + std::to_string(i); };
  // Reads letters, digits and hyphens from j. An empty result means no name is there, and every
  // caller treats that as a malformed tag or attribute.
  const auto name_at = [&](size_t j) {
    size_t k = j;
    while (k < s.size() && (std::isalnum(static_cast<unsigned char>(s[k])) || s[k] == '-')) ++k;
    return s.substr(j, k - j);
  };
  // An '&' passes only when one of these five spellings starts at it; any other entity makes the
  // whole page fail as "bad entity".
  const auto entity_ok = [&](size_t j) {
    for (const char* e : {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"})
      if (s.compare(j, std::strlen(e), e) == 0) return true;
    return false;
  };
  // The doctype is skipped only when it is the very first thing on the page and spelled exactly
  // like this; 15 is its length in bytes.
  if (s.rfind("<!DOCTYPE html>", 0) == 0) i = 15;
  while (i < s.size()) {
    const char c = s[i];
    // This check comes before the '<' branch, so it covers text between tags as well as text
    // outside them.
    if (c == '&' && !entity_ok(i)) return at("bad entity");
    if (c != '<') {
      // Only whitespace may come before the root or after it, for example the newline after the
      // doctype or after the closing html tag.
      if ((open.empty()) && !std::isspace(static_cast<unsigned char>(c)))
        return at("text outside the root");
      ++i;
      continue;
    }
    // A closing tag must match the top of the stack and be followed at once by '>', so "</td >"
    // fails here.
    if (s.compare(i, 2, "</") == 0) {
      const std::string name = name_at(i + 2);
      if (open.empty() || open.back() != name || s[i + 2 + name.size()] != '>')
        return at("closing " + name);
      open.pop_back();
      root_done = open.empty();
      // Moves past "</", the name and ">"; for "</td>" that is 2 + 2 + 1 = 5 bytes.
      i += name.size() + 3;
      continue;
    }
    // A start tag; an empty name (for example "< p") or a second root is rejected before its
    // attributes are read.
    const std::string name = name_at(i + 1);
    if (name.empty() || root_done) return at("start tag");
    i += 1 + name.size();
    // Reads attributes until '>' opens the element or "/>" closes it at once; a self-closed
    // element is never pushed on the stack.
    for (;;) {
      while (i < s.size() && s[i] == ' ') ++i;
      if (s.compare(i, 2, "/>") == 0) {
        i += 2;
        break;
      }
      if (i < s.size() && s[i] == '>') {
        open.push_back(name);
        ++i;
        break;
      }
      const std::string attribute = name_at(i);
      i += attribute.size();
      // Every attribute needs ="...": an unquoted or single-quoted value fails here, and the pages
      // rely on this because their own attributes use double quotes.
      if (attribute.empty() || s.compare(i, 2, "=\"") != 0) return at("attribute of " + name);
      // Scans the value up to the next double quote; a raw '<' or an unknown entity inside it
      // fails the page.
      for (i += 2; i < s.size() && s[i] != '"'; ++i)
        if (s[i] == '<' || (s[i] == '&' && !entity_ok(i))) return at("attribute value");
      // Steps past the closing quote before the next attribute or the end of the tag.
      ++i;
    }
  }
  // Names the innermost element still open, which is the last one pushed.
  if (!open.empty()) return "unclosed " + open.back();
  // An empty string means success, and only once a root has been closed; an empty page gives "no
  // root".
  return root_done ? "" : "no root";
}

// The text of a page's table rows, cell by cell: tags dropped, entities read.
std::vector<std::vector<std::string>> Rows(const std::string& page) {
  // One vector per "<tr>" found, in page order; a row without cells is still kept as an empty
  // vector.
  std::vector<std::vector<std::string>> rows;
  // Only a bare "<tr>" starts a row, and the row's text runs up to its first "</tr>".
  for (size_t tr = page.find("<tr>"); tr != std::string::npos; tr = page.find("<tr>", tr + 1)) {
    const std::string row = page.substr(tr, page.find("</tr>", tr) - tr);
    std::vector<std::string> cells;
    // Searching from offset 3 steps over the "<tr" itself, so each later "<t" found opens a td or
    // th cell.
    for (size_t c = row.find("<t", 3); c != std::string::npos; c = row.find("<t", c + 1)) {
      // The cell's text starts after the '>' of its opening tag, so any attributes on td or th are
      // left out.
      const size_t start = row.find('>', c) + 1;
      // The cell ends at the first "</t" after its start, whether that closes a td or a th.
      const size_t end = row.find("</t", start);
      std::string text;
      bool in_tag = false;
      // Tags inside the cell are dropped by skipping everything between a '<' and the next '>'.
      for (size_t k = start; k < end; ++k) {
        if (row[k] == '<' || row[k] == '>') {
          in_tag = row[k] == '<';
          continue;
        }
        if (!in_tag) text += row[k];
      }
      // "&amp;" is decoded last, so "&amp;lt;" becomes the text "&lt;" and not "<", just as a
      // browser shows it.
      for (const auto& [entity, ch] : std::vector<std::pair<std::string, std::string>>{
               {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}})
        for (size_t k = text.find(entity); k != std::string::npos; k = text.find(entity, k + 1))
          text.replace(k, entity.size(), ch);
      cells.push_back(text);
      // Moving on from the cell's end keeps a "<t..." tag inside the cell from being read as a new
      // cell.
      c = end;
    }
    rows.push_back(cells);
  }
  return rows;
}

// True only when a row holds exactly these cells in this order; a row with one more cell does not
// match.
bool HasRow(const std::string& page, const std::vector<std::string>& row) {
  const auto rows = Rows(page);
  return std::find(rows.begin(), rows.end(), row) != rows.end();
}

// Three PCs' documents, written by hand in the shape status --json and fix --json have: a status
// of PC-A with a value that disables, one of an unusual type and a Group Policy entry; a fix of
// PC-B (its name a formula) with a value cleared, one not there, one that failed and a debugger
// that came back; and a clean status of a PC the document does not name.
const char kStatusA[] = R"({"tool": "quillmar-cli", "version": "1.00", "command": "status",
  "computer": "PC-A", "time": "2026-03-01 09:00:00", "judged": [1, 2, 3],
  "features": [
    {"number": 1, "name": "taskmgr", "judged": true, "disabled": true,
     "locations": [
       {"feature": 1, "root": "HKEY_CURRENT_USER", "key": "Software\\Pol\\System",
        "value": "DisableTaskmgr", "user": {"sid": "S-1-5-21-7-1001", "name": "ana", "hive": "loaded"},
        "exists": true, "type": "REG_DWORD", "data": 1, "hex": "01000000", "disables": true,
        "verdict": "disables", "error": null,
        "came_back": {"first_cleared": "2026-02-01", "times_since": 2,
                      "likely_writers": "a scheduled task"}},
       {"feature": 1, "root": "HKEY_LOCAL_MACHINE", "key": "Software\\Pol\\System",
        "value": "DisableTaskMgr", "user": null, "exists": false, "type": null, "data": null,
        "hex": null, "disables": false, "verdict": "clear", "error": null}],
     "blockers": [], "group_policy_entries": []},
    {"number": 2, "name": "regedit", "judged": true, "disabled": true,
     "locations": [
       {"feature": 2, "root": "HKEY_LOCAL_MACHINE", "key": "Software\\Pol\\System",
        "value": "DisableRegistryTools", "user": null, "exists": true, "type": "REG_SZ",
        "data": "1", "hex": "310000", "disables": false, "verdict": "unusual", "error": null}],
     "blockers": [], "group_policy_entries": []},
    {"number": 3, "name": "run", "judged": true, "disabled": true, "locations": [],
     "blockers": [],
     "group_policy_entries": [
       {"file": "C:\\GP\\User\\Registry.pol", "root": "HKEY_CURRENT_USER",
        "key": "Software\\Pol\\Explorer", "value": "NoRun", "type": "REG_DWORD", "data": 1,
        "hex": "01000000", "disables": true, "user": null}]}],
  "exit_code": 1})";

// Its computer "=1+2", its user "@bob" and its reason "+denied" all start with a character a
// spreadsheet would read as a formula, and the CSV test expects each of them prefixed with an
// apostrophe.
const char kFixB[] = R"({"tool": "quillmar-cli", "version": "1.00", "command": "fix",
  "computer": "=1+2", "time": "2026-03-02 10:00:00", "features": [1, 3, 8], "deep": true,
  "dry_run": false, "backup": "C:\\b.reg",
  "values": [
    {"feature": 3, "root": "HKEY_CURRENT_USER", "key": "Software\\Pol\\Explorer",
     "value": "NoRun", "user": {"sid": "S-1-5-21-7-1002", "name": "@bob", "hive": "file"},
     "exists": true, "type": "REG_DWORD", "data": 1, "hex": "01000000", "disabled": true,
     "outcome": "cleared", "reason": null, "came_back": false},
    {"feature": 1, "root": "HKEY_CURRENT_USER", "key": "Software\\Pol\\System",
     "value": "DisableTaskmgr", "user": {"sid": "S-1-5-21-7-1002", "name": "@bob", "hive": "file"},
     "exists": false, "type": null, "data": null, "hex": null, "disabled": false,
     "outcome": "not_there", "reason": null, "came_back": false},
    {"feature": 8, "root": "HKEY_LOCAL_MACHINE", "key": "Software\\Pol\\System",
     "value": "DisableCMD", "user": null, "exists": true, "type": "REG_MULTI_SZ",
     "data": ["a,b", "c"], "hex": "", "disabled": true, "outcome": "failed",
     "reason": "+denied, \"really\"", "came_back": false}],
  "blockers": [
    {"kind": "debugger", "features": [1], "name": "HKEY_LOCAL_MACHINE\\IFEO\\taskmgr.exe\\Debugger",
     "user": null, "exists": true, "type": "REG_SZ", "data": "x.exe", "hex": "",
     "outcome": "cleared", "reason": null, "came_back": true,
     "likely_writers": "a program still running"}],
  "group_policy_files": [], "still_disabled": [{"number": 8, "name": "cmd", "places": []}],
  "remedy": null, "restart_or_sign_out": null, "exit_code": 3})";

// This document has no computer name and no time, so the merge names its row after the file,
// "c.json". It holds no feature name either, only a number.
const char kCleanC[] = R"({"tool": "quillmar-cli", "version": "1.00", "command": "status",
  "computer": null, "features": [
    {"number": 1, "judged": true, "locations": [], "blockers": [], "group_policy_entries": []}],
  "exit_code": 0})";

// Three files, each named in a different form: an absolute Windows path, a bare name, and a
// relative path with a forward slash.
struct ThreePcs : Tool {
  ThreePcs() {
    files["C:\\reports\\a.json"] = Bytes(kStatusA);
    files["b.json"] = Bytes(kFixB);
    files["sub/c.json"] = Bytes(kCleanC);
  }
  // The extra options go after the three paths, so each merge sees the files in the same order.
  CliResult Merge(std::vector<std::string> extra) {
    std::vector<std::string> args = {"report", "C:\\reports\\a.json", "b.json", "sub/c.json"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
  }
};

// One CSV row for each value, blocker or Group Policy entry that matters. The value that is not
// there and the clear machine-wide location give no row, and the clean PC gives one "clear" row.
// That makes eight lines, each ending in CRLF, and fields holding a comma or a quote are quoted
// with the quotes doubled.
TEST(CliReport, MergesPcsIntoCsvExactly) {
  ThreePcs tool;
  const CliResult r = tool.Merge({"--csv"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // When all three files merge, nothing at all is written to the error stream.
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(
      r.out,
      "computer,command,time,user,sid,feature,feature_name,place,data,state,reason\r\n"
      "PC-A,status,2026-03-01 09:00:00,ana,S-1-5-21-7-1001,1,taskmgr,"
      "HKCU\\Software\\Pol\\System\\DisableTaskmgr,REG_DWORD 1,came_back,a scheduled task\r\n"
      "PC-A,status,2026-03-01 09:00:00,,,2,regedit,"
      "HKLM\\Software\\Pol\\System\\DisableRegistryTools,\"REG_SZ \"\"1\"\"\",unusual,\r\n"
      "PC-A,status,2026-03-01 09:00:00,,,3,run,"
      "C:\\GP\\User\\Registry.pol: HKCU\\Software\\Pol\\Explorer\\NoRun,REG_DWORD 1,disables,\r\n"
      "'=1+2,fix,2026-03-02 10:00:00,'@bob,S-1-5-21-7-1002,3,run,"
      "HKCU\\Software\\Pol\\Explorer\\NoRun,REG_DWORD 1,cleared,\r\n"
      "'=1+2,fix,2026-03-02 10:00:00,,,8,cmd,HKLM\\Software\\Pol\\System\\DisableCMD,"
      "\"REG_MULTI_SZ \"\"a,b\"\" \"\"c\"\"\",failed,\"'+denied, \"\"really\"\"\"\r\n"
      "'=1+2,fix,2026-03-02 10:00:00,,,1,taskmgr,HKEY_LOCAL_MACHINE\\IFEO\\taskmgr.exe\\Debugger,"
      "\"REG_SZ \"\"x.exe\"\"\",came_back,a program still running\r\n"
      "c.json,status,,,,,,,,clear,\r\n");
  // Nothing of the registry is opened, and no lock taken, to merge files.
  EXPECT_TRUE(tool.registry.calls.empty());
}

// The merge page. A null user is shown as "every user", and feature numbers get their names from
// the tool.
TEST(CliReport, MergePageHasTheRowsAndTotals) {
  ThreePcs tool;
  const CliResult r = tool.Merge({"--lang", "en"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(XmlProblem(r.out), "");
  EXPECT_TRUE(HasRow(r.out, {"=1+2", "fix, 2026-03-02 10:00:00", "every user", "8 Command Prompt",
                             "HKLM\\Software\\Pol\\System\\DisableCMD",
                             "REG_MULTI_SZ \"a,b\" \"c\"", "failed: +denied, \"really\""}))
      << r.out;
  // The clean PC still gets one row, with its state cells empty and a note that nothing was
  // disabled or changed.
  EXPECT_TRUE(HasRow(r.out, {"c.json", "status", "", "", "", "", "nothing disabled or changed"}));
  // Totals per feature: on how many PCs, in how many places. Task Manager: PC-A's value and
  // PC-B's debugger; all features: two PCs, six places.
  EXPECT_TRUE(HasRow(r.out, {"1 Task Manager", "2", "2"})) << r.out;
  // Run command: PC-A's Group Policy entry and PC-B's cleared NoRun, which gives two PCs and two
  // places.
  EXPECT_TRUE(HasRow(r.out, {"3 Run command", "2", "2"}));
  EXPECT_TRUE(HasRow(r.out, {"8 Command Prompt", "1", "1"}));
  // Six places in all: PC-A's three (Task Manager, the unusual Registry Editor value, Run) and
  // PC-B's three (NoRun, DisableCMD, the debugger). PC-C adds none.
  EXPECT_TRUE(HasRow(r.out, {"All features", "2", "6"}));
}

TEST(CliReport, PagesEscapeWhatTheyShowAndRunNoScript) {
  // A value's data, a user's and a computer's name as an attacker would set them.
  Tool tool;
  // The computer name holds all five characters XML must escape.
  tool.env.computer = "PC<&>\"'";
  tool.registry.typed[kWindowValues[0]] = Text("<script>alert(1)</script>");
  tool.registry.typed[kMachineNoClose] = Text("' onmouseover='alert(2)");
  // With no folder in the name, the page is written to C:\Windows\System32, which is where the
  // next line reads it from.
  const CliResult r = tool.Run({"status", "--report", "page.html"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  const std::string page = AsText(tool.files.at("C:\\Windows\\System32\\page.html"));
  EXPECT_EQ(XmlProblem(page), "") << page;
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos) << page;
  // Single quotes come out as &#39;, and the loop below checks that no raw quote is left anywhere
  // on the page.
  EXPECT_NE(page.find("&#39; onmouseover=&#39;alert(2)"), std::string::npos);
  EXPECT_NE(page.find("PC&lt;&amp;&gt;&quot;&#39;"), std::string::npos);
  // Self-contained and inert: no script, nothing fetched, and no quote of a value's that could
  // close an attribute (the page's own attributes are in double quotes).
  for (const char* outside :
       {"<script", "src=", "href=", "url(", "@import", "http:", "https:", "<link", "'"})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;

  // The same in a merge, from a file.
  std::string doc = kStatusA;
  // The markup put into the document has no quotes or backslashes of its own, so the JSON stays
  // valid and reaches the merge's escaping.
  doc.replace(doc.find("PC-A"), 4, "<script>x</script>");
  doc.replace(doc.find("\"ana\""), 5, "\"<img src=x>\"");
  tool.files["a.json"] = Bytes(doc);
  // Without --csv, report writes its page to standard output.
  const CliResult merged = tool.Run({"report", "a.json"});
  EXPECT_EQ(XmlProblem(merged.out), "") << merged.out;
  EXPECT_NE(merged.out.find("&lt;script&gt;x&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(merged.out.find("&lt;img src=x&gt;"), std::string::npos);
  // Neither raw tag appears anywhere, so each must have come out only in its escaped form.
  EXPECT_EQ(merged.out.find("<script"), std::string::npos);
  EXPECT_EQ(merged.out.find("<img"), std::string::npos);
}

TEST(CliReport, BadFilesAreNamedAndTheOthersMerged) {
  // 200 nested arrays: valid JSON, but deeper than the tool accepts, as its "nested too" message
  // shows.
  std::string deep(200, '[');
  deep += std::string(200, ']');
  const struct {
    const char* what;
    std::optional<std::string> bytes;  // nullopt: no such file
    const char* message;
  } cases[] = {
      {"missing", std::nullopt, "bad.json was not merged: File not found: bad.json"},
      {"empty", "", "bad.json was not merged: it is not JSON (the error is at byte 1)"},
      {"cut short", std::string(kFixB).substr(0, 100), "it is not JSON (the error is at byte 101)"},
      {"an array", "[1, 2]", "it is not the JSON output of quillmar-cli status or fix"},
      {"another tool's", R"({"tool": "other", "command": "status"})",
       "it is not the JSON output of quillmar-cli status or fix"},
      {"undo's", R"({"tool": "quillmar-cli", "command": "undo", "exit_code": 0})",
       "it is not the JSON output of quillmar-cli status or fix"},
      {"a failed run", R"({"tool": "quillmar-cli", "command": "fix", "error": "no rights",
          "exit_code": 2})",
       "the run on that computer failed: no rights"},
      {"no features", R"({"tool": "quillmar-cli", "command": "status", "exit_code": 1})",
       "bad.json was not merged: features is missing"},
      {"features not a list",
       R"({"tool": "quillmar-cli", "command": "status", "features": {}, "exit_code": 1})",
       "features should be of kind array, not object"},
      {"a feature out of range",
       R"({"tool": "quillmar-cli", "command": "fix", "features": [19], "dry_run": false,
          "backup": null, "values": [], "blockers": [], "group_policy_files": [],
          "still_disabled": [], "exit_code": 0})",
       "features[0] is 19, not a feature's number (1 to 18)"},
      {"a place without its root",
       R"({"tool": "quillmar-cli", "command": "status", "exit_code": 1, "features": [
          {"number": 1, "judged": true, "blockers": [], "group_policy_entries": [],
           "locations": [{"key": "K", "value": "V", "user": null, "type": "REG_DWORD",
                          "data": 1, "verdict": "disables", "error": null}]}]})",
       "features[0].locations[0].root is missing"},
      {"data of a number's kind as text",
       R"({"tool": "quillmar-cli", "command": "status", "exit_code": 1, "features": [
          {"number": 1, "judged": true, "blockers": [], "group_policy_entries": [],
           "locations": [{"root": "R", "key": "K", "value": "V", "user": null,
                          "type": "REG_DWORD", "data": {}, "verdict": "disables",
                          "error": null}]}]})",
       "features[0].locations[0].data should be of kind string, not object"},
      {"nested too deeply", deep, "it is not JSON as quillmar-cli writes it: it is nested too"},
      {"too large", std::string(16 * 1024 * 1024 + 1, ' '), "it is larger than 16 MiB"},
  };
  // Each case puts bad.json between two good files, so a failure on it must not stop the file
  // after it from merging.
  for (const auto& c : cases) {
    ThreePcs tool;
    // In the "missing" case bad.json is left out of the files map, so reading it fails with File
    // not found.
    if (c.bytes) tool.files["bad.json"] = Bytes(*c.bytes);
    const CliResult r = tool.Run({"report", "b.json", "bad.json", "C:\\reports\\a.json", "--csv"});
    // Exit 2 whenever any file is not merged, even though the other two are.
    EXPECT_EQ(r.exit_code, 2) << c.what;
    EXPECT_NE(r.err.find("quillmar-cli: bad.json was not merged: "), std::string::npos)
        << c.what << "\n"
        << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find("1 of 3 files were not merged."), std::string::npos) << c.what;
    // Both good files are still merged, each row once.
    EXPECT_NE(r.out.find("\r\nPC-A,status,"), std::string::npos) << c.what;
    EXPECT_NE(r.out.find("\r\n'=1+2,fix,"), std::string::npos) << c.what;
    // 7 line ends: the header, PC-B's three rows and PC-A's three, each once.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 7) << c.what << "\n" << r.out;
  }
  // On the page, the files not merged are listed.
  ThreePcs tool;
  // On the page, a missing file is listed as an item and the run still exits 2.
  const CliResult page = tool.Run({"report", "b.json", "none.json"});
  EXPECT_EQ(page.exit_code, 2);
  EXPECT_EQ(XmlProblem(page.out), "");
  EXPECT_NE(page.out.find("<li>none.json was not merged: File not found: none.json</li>"),
            std::string::npos);
}

// Each case is a command line the tool refuses: it exits 2, and the registry is never touched.
TEST(CliReport, TheCommandLineOfReport) {
  const struct {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"report"}, "report needs one or more files written by status --json or fix --json"},
      {{"report", "a.json", "--json"}, "unknown option \"--json\""},
      {{"report", "a.json", "--report", "x.html"}, "unknown option \"--report\""},
      {{"report", "a.json", "--deep"}, "unknown option \"--deep\""},
      {{"undo", "b.reg", "--report", "x.html"}, "unknown option \"--report\""},
      {{"status", "--csv"}, "unknown option \"--csv\""},
  };
  for (const auto& c : cases) {
    Tool tool;
    const CliResult r = tool.Run(c.args);
    EXPECT_EQ(r.exit_code, 2) << c.args[0];
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_TRUE(tool.registry.calls.empty());
  }
}

// The page of a status run: the run's own output unchanged, the page beside it.
TEST(CliReport, StatusPageShowsEachFeatureAndPersonAndKeepsTheOutput) {
  // Two fixtures built the same way, so the run with --report can be compared with one that has no
  // page.
  ThreeUsers plain, with_page;
  const CliResult expected = plain.Run({"status", "--user", "all"});
  const CliResult r = with_page.Run({"status", "--user", "all", "--report", "C:\\r\\pc.html"});
  EXPECT_EQ(r.exit_code, expected.exit_code);
  EXPECT_EQ(r.out, expected.out);
  EXPECT_EQ(r.err, "");
  const std::string page = AsText(with_page.files.at("C:\\r\\pc.html"));
  EXPECT_EQ(XmlProblem(page), "") << page;
  // Rows of two cells name the computer and the time, which come from the fixture's environment.
  EXPECT_TRUE(HasRow(page, {"Computer", "PC17"}));
  EXPECT_TRUE(HasRow(page, {"When", "2026-01-02 03:04:05"}));
  // Ana's Task Manager, Bob's Registry Editor, and the machine's NoClose for both of them; a
  // feature disabled for nobody is one row for every user, and a person it works for is not
  // listed under a feature disabled for another.
  const std::vector<std::vector<std::string>> features = {
      {"1 Task Manager", "ana", "disabled"},    {"2 Registry Editor", "bob", "disabled"},
      {"6 Shut down", "ana", "disabled"},       {"6 Shut down", "bob", "disabled"},
      {"3 Run command", "every user", "works"}, {"12 Explorer's File menu", "every user", "works"},
  };
  for (const auto& row : features) EXPECT_TRUE(HasRow(page, row)) << row[0] << " " << row[1];
  // Checks every row with two or more cells: no person appears under a feature that is disabled
  // only for the other person.
  for (const auto& row : Rows(page))
    EXPECT_TRUE(row.size() < 2 || ((row[0] != "1 Task Manager" || row[1] != "bob") &&
                                   (row[0] != "2 Registry Editor" || row[1] != "ana")))
        << row[0] << " " << row[1];
  // The machine-wide NoClose is shown once for every user, with its place, its data and the
  // verdict "disables".
  EXPECT_TRUE(HasRow(page, {"6 Shut down", "every user",
                            "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\"
                            "Explorer\\NoClose",
                            "REG_DWORD 1", "disables"}))
      << page;

  // With --json the document is printed as ever, and the page still written.
  ThreeUsers json_plain, json_page;
  // With --json as well, standard output is the same document as without the page, and the page
  // still lands in System32.
  const CliResult j = json_page.Run({"status", "--json", "--report", "pc.html"});
  EXPECT_EQ(j.out, json_plain.Run({"status", "--json"}).out);
  EXPECT_EQ(Json::parse(j.out)["computer"], "PC17");
  EXPECT_EQ(Json::parse(j.out)["time"], "2026-01-02 03:04:05");
  EXPECT_TRUE(json_page.files.count("C:\\Windows\\System32\\pc.html"));

  // In Spanish when the run speaks it.
  ThreeUsers spanish;
  // --lang es sets the page's lang attribute and writes the feature names only in Spanish.
  spanish.Run({"status", "--lang", "es", "--report", "es.html"});
  const std::string es = AsText(spanish.files.at("C:\\Windows\\System32\\es.html"));
  EXPECT_NE(es.find("<html lang=\"es\">"), std::string::npos);
  EXPECT_NE(es.find("Administrador de tareas"), std::string::npos);
  EXPECT_EQ(es.find("Task Manager"), std::string::npos);
}

TEST(CliReport, FixPageShowsBeforeAndAfterAndTheBackup) {
  const struct {
    std::vector<std::string> extra;
    const char* after;
    const char* state;
  } cases[] = {
      {{}, "works", "cleared"},
      {{"--dry-run"}, "would work", "would be cleared"},
  };
  // The first case clears the value for real and keeps a backup; the dry run only says what it
  // would do.
  for (const auto& c : cases) {
    Tool tool;
    tool.registry.typed[kWindowValues[0]] = Dword(1);
    std::vector<std::string> args = {"fix",      "taskmgr", "--backup", "C:\\b.reg",
                                     "--settle", "0",       "--report", "fix.html"};
    // The dry run replaces the whole argument list, so it passes neither --backup nor --settle.
    if (!c.extra.empty()) args = {"fix", "taskmgr", "--dry-run", "--report", "fix.html"};
    const CliResult r = tool.Run(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string page = AsText(tool.files.at("C:\\Windows\\System32\\fix.html"));
    EXPECT_EQ(XmlProblem(page), "");
    // The before state is always "disabled"; the after state depends on the case.
    EXPECT_TRUE(HasRow(page, {"1 Task Manager", "tech", "disabled", c.after})) << page;
    EXPECT_TRUE(HasRow(page, {"1 Task Manager", "tech",
                              "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\"
                              "System\\DisableTaskmgr",
                              "REG_DWORD 1", c.state}))
        << page;
    // Only the real run writes a backup, so only its page names one.
    if (c.extra.empty()) {
      EXPECT_TRUE(HasRow(page, {"Backup", "C:\\b.reg"}));
    }
  }
}

// plain and failing share the same registry value, so their outputs can be compared.
TEST(CliReport, APageThatCannotBeWrittenFailsTheRunAndKeepsItsOutput) {
  Tool plain, failing, no_registry;
  plain.registry.typed[kWindowValues[0]] = Dword(1);
  failing.registry.typed[kWindowValues[0]] = Dword(1);
  // Every write fails with a disk-full message that names the path it was given.
  failing.env.write_file = [](const std::string& path, const std::vector<uint8_t>&,
                              std::string* error) {
    *error = "Cannot write " + path + ": disk full";
    return false;
  };
  const CliResult expected = plain.Run({"status"});
  const CliResult r = failing.Run({"status", "--report", "r.html"});
  EXPECT_EQ(r.exit_code, 2);
  // Standard output is the same as the plain run's, and the only error is a single line about the
  // page.
  EXPECT_EQ(r.out, expected.out);
  EXPECT_EQ(r.err,
            "quillmar-cli: the report page was not written: Cannot write "
            "C:\\Windows\\System32\\r.html: disk full\n");

  // A run that ended before it looked has no page to write, and says so.
  no_registry.env.open_registry = []() -> std::unique_ptr<RegistryAccess> {
    throw RegistryError("HKEY_LOCAL_MACHINE", 5, "Access is denied.");
  };
  const CliResult none = no_registry.Run({"fix", "--report", "r.html"});
  EXPECT_EQ(none.exit_code, 2);
  EXPECT_NE(none.err.find("the report page C:\\Windows\\System32\\r.html was not written: the "
                          "run ended before it had anything to report"),
            std::string::npos)
      << none.err;
  // No page and no other file is written at all.
  EXPECT_TRUE(no_registry.files.empty());
}

}  // namespace
}  // namespace qm
