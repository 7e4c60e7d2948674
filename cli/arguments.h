// quillmar-cli's command line: the command, its options and operands. The language is settled
// first, so that a message about any other word of the line speaks it.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "cli/texts.h"

namespace qm {

struct CliOptions {
  std::string command;  // "status", "fix", "undo" or "report"; empty when none was given
  bool json = false;
  bool verbose = false;       // status: every known place, not only what disables
  bool restart_code = false;  // fix: exit 3010 when a change needs a restart
  bool event_log = false;     // status: one event in the Application log (fix and undo always)
  std::optional<std::string> report;  // --report FILE.html: a page of this run for a person
  bool csv = false;                   // report: CSV instead of an HTML page
  bool deep = false;
  bool dry_run = false;
  bool no_backup = false;
  std::optional<std::string> backup;
  int settle = 3;                   // seconds fix waits before it looks again; 0 does not look
  std::optional<std::string> log;   // the technician's log file
  std::optional<std::string> user;  // --user: current, all, a name or a SID; unset: current
  std::vector<int> features;        // the features and groups named, as numbers (1 to 18)
  // The word `associations`: every association of the table back to Windows' own, also those
  // that block no feature (scripts opening in Notepad). Named alone, it is all fix does.
  bool associations = false;
  // The word `exclusions`: Windows Security's exclusions are removed (and counted by status).
  bool exclusions = false;
  // The word `all`: the twelve features and every group (but, on a managed PC, the groups an
  // administrator sets by policy, unless they are named too).
  bool all = false;
  std::vector<std::string> operands;  // undo's file; report's JSON files
};

struct ParsedArguments {
  enum class Action {
    kRun,      // options.command is set
    kHelp,     // show the usage on standard output
    kVersion,  // show the version
    kNoCommand,
    kError,  // error holds the message
  };
  Action action = Action::kRun;
  CliLanguage language = CliLanguage::kEnglish;
  CliOptions options;  // as far as the line was read (json is always set)
  std::string error;
};

// Reads the line; `language` is the one to speak when the line names none.
ParsedArguments ParseArguments(const std::vector<std::string>& args, CliLanguage language);

}  // namespace qm
