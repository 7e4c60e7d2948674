// What still disables the features a fix was asked for once it is done, judged as status judges
// it: the places this fix did not reach (without --deep, all but the window's values), named so
// that the report can say what stays disabled and the command that clears it.
#pragma once
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "cli/scopes.h"

namespace qm {

struct StillDisabled {
  int feature = 0;
  std::vector<std::string> places;  // one line each, for a person
};

// A Group Policy file as it is now, read once after the fix for every check that needs it.
using FileNow = std::function<const PolicyFileState&(const PolicyFileState& before)>;

// Reads every scope again. `came_back` holds the full names (as a backup names them) of values
// already reported (written back, failed) or, in a dry run, that the fix would visit: they are
// not said here. `skipped_blockers` holds the names of blockers a dry run would change. In
// feature order; empty when nothing disables any of `features`.
std::vector<StillDisabled> WhatRemains(const RunContext& run, const std::vector<Scope>& scopes,
                                       const std::vector<int>& features,
                                       const std::set<std::string>& came_back,
                                       const std::set<std::string>& skipped_blockers,
                                       const FileNow& file_now);

// The command that clears what remains, as it can be run: fix with --deep, the same features and
// users, the front end's own options (offline: --offline MOUNT) and, where no backup goes
// without a name (offline), --backup FILE.
std::string RemedyCommand(const RunContext& run, const CliOptions& o);
// A word of a command line as a shell takes it back: quoted when it holds a blank or a quote.
std::string CommandWord(const std::string& word);

}  // namespace qm
