// The line a run ends with, "Quillmar: ...": what management agents (Intune, RMM tools, a
// scheduled task's history) show of a run is its last line of output, cut at 2,048 characters.
#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/texts.h"
#include "policy/locations.h"

namespace qm {

constexpr size_t kMaxSummaryBytes = 2048;

// "Quillmar: " and the parts joined by "; ", on one line of at most kMaxSummaryBytes bytes: line
// ends and other control characters become spaces, and a longer line is cut at a character's
// boundary and ends in "...".
std::string SummaryOf(const std::vector<std::string>& parts);
// "taskmgr, regedit, run": the features' and groups' names, in the order given.
std::string FeatureNames(const std::vector<int>& features);
// Who a report is about: every user (a machine-wide place), N users (--user), or this account.
std::string SummaryWho(const CliTexts& t, bool machine_wide, bool users_named, int people);

// Whom the places a summary counts are about, feature by feature: every user (a machine-wide
// place) or the people whose own places they are.
struct Whom {
  std::set<int> machine;
  std::map<int, std::set<std::string>> people;
  bool users_named = false;  // --user: people are counted; else the places are this account's
  // An empty `user`: a machine-wide place.
  void Add(int feature, const std::string& user);
};
// The features split by whom: first those a machine-wide place is counted for ("for every
// user"), then the rest, for the people their places are about. Each group keeps the order of
// `features`; a group that would be empty is left out.
struct WhomGroup {
  std::vector<int> features;
  std::string who;  // SummaryWho of the group
};
std::vector<WhomGroup> SplitByWhom(const CliTexts& t, const std::vector<int>& features,
                                   const Whom& whom);

// "3 features disabled for 2 users (taskmgr, regedit, run)", "1 feature disabled for every user
// (shutdown); 1 feature disabled for 1 user (taskmgr)"; "no feature disabled (12 checked)".
std::string DisabledPart(const CliTexts& t, const std::vector<int>& features, const Whom& whom,
                         size_t checked);
// "1 feature" or "3 features", with a text for each.
std::string Counted(const char* one, const char* many, size_t n);

// What a fix did, as its summary tells it.
struct FixFacts {
  size_t checked = 0;        // the features and groups asked for
  std::vector<int> changed;  // those with a change made (a dry run: to make)
  Whom whom;                 // whom the changes are about
  bool dry_run = false;
  std::optional<std::string> backup;
  std::vector<int> still;         // still disabled after it
  std::vector<int> written_back;  // written back within the settle time
  int failed = 0;                 // changes that failed
  bool error = false;             // the run failed in another way (a hive, the log, a user)
  TakesEffect needs = TakesEffect::kAtOnce;
};
std::string FixSummary(const CliTexts& t, const FixFacts& f);

}  // namespace qm
