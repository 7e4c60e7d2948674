// What a status or a fix judges and changes: the features and groups named on the line (none
// named: the window's twelve), the groups an administrator sets by policy left out on a managed
// PC unless they are named, and what must happen before the changes take effect.
#pragma once
#include <string>
#include <vector>

#include "cli/run_context.h"
#include "policy/fix.h"

namespace qm {

struct Selection {
  std::vector<int> features;  // ascending, 1 to 18
  std::vector<int> left_out;  // groups `all` would take that the managed PC keeps out
  std::string managed;        // how the PC is managed, for a person; empty when it is not
};

// How the PC is managed: joined to a domain, or enrolled in device management (an enrolment
// under HKLM\SOFTWARE\Microsoft\Enrollments with a UPN or a ProviderID); empty when neither.
std::string ManagedBy(const RunContext& run, RegistryAccess& registry);

Selection Select(const RunContext& run, const CliOptions& o, RegistryAccess& registry);

// The warning about the groups an administrator sets on a managed PC; empty when the PC is not
// managed or `shown` holds none of those groups.
std::string ManagedWarning(const RunContext& run, const Selection& s,
                           const std::vector<int>& shown);
Json ManagedJson(const Selection& s);

// A restart, or a sign-out, that the changes made need before they take effect.
struct Finish {
  TakesEffect needs = TakesEffect::kAtOnce;
  std::vector<std::string> values;  // the values changed that need it, in order
};
Finish FinishNeeded(const std::vector<ValueOutcome>& done);
// Said once, at the end: empty when nothing needs it.
std::string FinishText(const RunContext& run, const Finish& f);
Json FinishJson(const Finish& f);

}  // namespace qm
