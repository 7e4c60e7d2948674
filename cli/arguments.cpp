/*
 * Turns the command-line words into a ParsedArguments. It first splits "--option=value" words,
 * then sets the message language from any valid "--lang" pair so that every later error uses it. A
 * single pass then fills the options and returns at the first help, version or error. Options with
 * a value take the next word; the first bare word is the command, and later bare words become
 * operands for undo and report, or scope and feature words otherwise. At the end each option is
 * checked against the command it belongs to.
 */
#include "cli/arguments.h"

#include "platform/text_util.h"
#include "policy/locations.h"

namespace qm {

namespace {

// The options whose next word is their value. SplitValues and the main pass both use this list, so
// an option added here gets both forms.
bool TakesValue(const std::string& option) {
  return option == "--lang" || option == "--backup" || option == "--settle" || option == "--log" ||
         option == "--user" || option == "--report";
}

// "--settle=0" as "--settle" "0", as most programs take it.
std::vector<std::string> SplitValues(const std::vector<std::string>& args) {
  std::vector<std::string> split;
  for (const std::string& a : args) {
    const size_t equals = a.find('=');
    // Only value-taking options are split, at the first '='. "--log=a=b" gives "--log" and "a=b",
    // while "--deep=1" stays whole and is later rejected as an unknown option.
    if (a.rfind("--", 0) == 0 && equals != std::string::npos && TakesValue(a.substr(0, equals))) {
      split.push_back(a.substr(0, equals));
      split.push_back(a.substr(equals + 1));
    } else {
      split.push_back(a);
    }
  }
  return split;
}

}  // namespace

ParsedArguments ParseArguments(const std::vector<std::string>& given, CliLanguage language) {
  using Action = ParsedArguments::Action;
  const std::vector<std::string> args = SplitValues(given);
  ParsedArguments p;
  p.language = language;
  // The last "--lang" followed by "es" or "en" wins. A bad value leaves the language unchanged and
  // is reported by the main pass.
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] != "--lang") continue;
    if (args[i + 1] == "es") p.language = CliLanguage::kSpanish;
    if (args[i + 1] == "en") p.language = CliLanguage::kEnglish;
  }
  const CliTexts& t = TextsFor(p.language);
  CliOptions& o = p.options;
  // Set before the main pass, so an error found before the "--json" word still carries it.
  for (const std::string& a : args)
    if (a == "--json") o.json = true;
  // Returns a copy of p with the error set, so each check can end parsing in one statement.
  const auto fail = [&p](std::string message) {
    p.action = Action::kError;
    p.error = std::move(message);
    return p;
  };
  bool settle_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // "help" counts only while no command has been seen; after one it is an operand or feature
    // word. Help and version win over errors later in the list, not earlier ones.
    if (a == "--help" || a == "-h" || a == "/?" || (o.command.empty() && a == "help")) {
      p.action = Action::kHelp;
      return p;
    }
    if (a == "--version") {
      p.action = Action::kVersion;
      return p;
    }
    if (TakesValue(a)) {
      if (i + 1 >= args.size()) return fail(FormatText(t.missing_argument, {a}));
      // The value is consumed without checks, so in "--log --deep" the word "--deep" becomes the
      // log value.
      const std::string& v = args[++i];
      if (a == "--lang" && v != "es" && v != "en") return fail(FormatText(t.bad_language, {v}));
      if (a == "--backup") o.backup = v;
      if (a == "--log") o.log = v;
      if (a == "--user") o.user = v;
      if (a == "--report") o.report = v;
      // The length limit keeps std::stoi from overflowing: "3601" fails, and "0360" gives 360.
      if (a == "--settle") {
        // Whole seconds, at most an hour.
        if (v.empty() || v.size() > 4 || v.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(v) > 3600)
          return fail(FormatText(t.bad_settle, {v}));
        o.settle = std::stoi(v);
        settle_given = true;
      }
      continue;
    }
    if (a == "--json") continue;
    if (a == "--deep") {
      o.deep = true;
    } else if (a == "--dry-run") {
      o.dry_run = true;
    } else if (a == "--no-backup") {
      o.no_backup = true;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "--restart-code") {
      o.restart_code = true;
    } else if (a == "--event-log") {
      o.event_log = true;
    } else if (a == "--csv") {
      o.csv = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return fail(FormatText(t.unknown_option, {a}));
    } else if (o.command.empty()) {
      if (a != "status" && a != "fix" && a != "undo" && a != "report")
        return fail(FormatText(t.unknown_command, {a}));
      o.command = a;
    } else if (o.command == "undo" || o.command == "report") {
      o.operands.push_back(a);
    } else if (AsciiLower(a) == "associations") {
      o.associations = true;
    } else if (AsciiLower(a) == "exclusions") {
      o.exclusions = true;
    } else if (AsciiLower(a) == "all") {
      o.all = true;
    } else {
      const int f = ParseFeature(a);
      if (f == 0) return fail(FormatText(t.unknown_feature, {a}));
      o.features.push_back(f);
    }
  }
  if (o.command.empty()) {
    p.action = Action::kNoCommand;
    return p;
  }
  // Options that belong to fix alone.
  const bool fix_options = o.deep || o.dry_run || o.no_backup || o.backup || settle_given;
  // The error names the first fix option in argument order, not the first found above.
  if (o.command != "fix" && fix_options) {
    for (const std::string& a : args)
      if (a == "--deep" || a == "--dry-run" || a == "--no-backup" || a == "--backup" ||
          a == "--settle")
        return fail(FormatText(t.unknown_option, {a}));
  }
  // status changes nothing, so it has nothing to log.
  if (o.command == "status" && o.log) return fail(FormatText(t.unknown_option, {"--log"}));
  // Each of these belongs to some commands only.
  const struct {
    const char* option;
    bool given;
    bool allowed;
  } kOnly[] = {
      {"--verbose", o.verbose, o.command == "status"},
      {"--restart-code", o.restart_code, o.command == "fix"},
      {"--event-log", o.event_log, o.command == "status"},
      {"--report", o.report.has_value(), o.command == "status" || o.command == "fix"},
      {"--csv", o.csv, o.command == "report"},
      {"--user", o.user.has_value(), o.command != "report"},
      {"--log", o.log.has_value(), o.command != "report"},
      {"--json", o.json, o.command != "report"},
  };
  // Rules are checked in table order, and the first broken one is reported.
  for (const auto& only : kOnly)
    if (only.given && !only.allowed) return fail(FormatText(t.unknown_option, {only.option}));
  return p;
}

}  // namespace qm
