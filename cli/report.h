// The pieces every command's report is made of, as text for a person and as JSON records: a
// feature's heading, a location's state, a user, a blocker, the warnings about who is affected.
#pragma once
#include <string>
#include <vector>

#include "cli/scopes.h"

namespace qm {

// " 1 Task Manager": the feature's number, right-aligned, and its title.
std::string FeatureHeading(int feature, CliLanguage lang);
// A location's data and verdict, "not there", or why it could not be read.
std::string StateText(const RunContext& run, const LocationState& s);
// "Machine" or "User ana (SID, ...)", with the line end; for a person signed in with a temporary
// profile, a line that says so follows.
std::string SectionHeading(const RunContext& run, const Scope& scope);

// The user whose values a scope holds (sid, name, hive), or null for the machine's.
Json UserJson(const RunContext& run, const Scope& scope);
// A blocker's value belongs to the scope's user when it lies in HKEY_CURRENT_USER.
Json UserJson(const RunContext& run, const Scope& scope, const std::string& name);
// A local Group Policy file belongs to the scope's user when it is that user's own or their
// group's (GroupPolicyUsers\<SID>); the machine's and the one for every user belong to nobody,
// and so do the groups' files offline, which go with the machine's values.
Json UserJson(const RunContext& run, const Scope& scope, const LocalPolicyFile& which);
// The "users" record of a chosen user: who, why the hive could not be reached (or null), and the
// temporary profile Windows signs them in with (or null).
Json UserRecord(const RunContext& run, const Scope& scope);

// An association changed in a way that blocks no feature (a script opening in Notepad).
bool IsNotBlockingAssociation(const Blocker& b);
Json BlockerJson(const Blocker& b);
std::string BlockerLine(const RunContext& run, const Blocker& b);

// Without --user, run as another account than the one at the console (an administrator's prompt,
// or SYSTEM under a remote-management agent): the person locked out is elsewhere.
std::string ConsoleWarning(const RunContext& run, const CliOptions& o);
void AddConsoleWarning(const RunContext& run, Json& doc, const std::string& warning);
// In a domain, a value under the policy keys may be written back by Group Policy.
std::string GroupPolicyWarning(const RunContext& run, const std::vector<LocationState>& states);
void AddGroupPolicy(const RunContext& run, Json& doc, const std::string& warning);

// The files a fix or undo did something with (or failed to), each with the entries that go.
std::string PolicyFilesText(const RunContext& run,
                            const std::vector<const PolicyFileState*>& files);
std::string PolicyFilesText(const RunContext& run, const std::vector<Scope>& scopes);

}  // namespace qm
