// Who is who on this computer: the user this process runs as (and whether that is SYSTEM, and
// elevated), the user signed in at the console, the account a SID names, and the domain the
// computer is joined to. The structs are portable (this header does not include <windows.h>), so
// the console tool's portable code can take them; the functions exist in the Windows build only.
#pragma once
#include <optional>
#include <string>

namespace qm {

struct Account {
  std::string sid;     // "S-1-5-21-1004336348-1177238915-682003330-1001"; empty when unknown
  std::string name;    // "Ana"; empty when unknown
  std::string domain;  // "DESKTOP-4M2", "CONTOSO", "NT AUTHORITY"; empty when unknown
};

struct WhoIsWho {
  std::optional<Account> process_user;  // whose token this process has; nullopt if unreadable
  bool system = false;                  // that user is LocalSystem (S-1-5-18)
  bool elevated = false;                // the token is an administrator's full one (UAC)
  std::optional<Account> console_user;  // signed in at the console; nullopt when nobody is
  std::string joined_domain;            // the domain the computer is joined to; empty if none
};

namespace win32 {

// Everything below at once.
WhoIsWho GatherWhoIsWho();

// The user of this process's token (TokenUser), with its name when the SID can be looked up.
std::optional<Account> ProcessUser();
// True when the token is elevated (TokenElevation): an administrator's, past UAC's prompt.
bool ProcessElevated();
// The user signed in at the physical console (not a remote desktop session's), its SID found
// by its name; nullopt when nobody is signed in there.
std::optional<Account> ConsoleUser();
// The account a SID names (LookupAccountSid); nullopt for a SID that is malformed or names no
// account (deleted, or of a domain that cannot be reached now).
std::optional<Account> AccountOfSid(const std::string& sid);
// Whether the account `sid` is a member of this computer's Administrators group, directly or
// through other groups, as Windows decides which of the local Group Policy files for
// administrators and for everyone else applies to it; membership counts whether or not the
// account runs elevated. The process's own user is told from its token; anyone else from the
// groups Windows reports for the account (NetUserGetLocalGroups), which for a domain account
// needs its domain. nullopt when it cannot be told.
std::optional<bool> InAdministratorsGroup(const std::string& sid);
// The domain the computer is joined to (NetGetJoinInformation), empty for a workgroup computer
// or when it cannot be told.
std::string JoinedDomain();
// %VARIABLE% expanded from this process's environment (ExpandEnvironmentStrings), for the
// folders in ProfileList; empty when it cannot be.
std::string ExpandEnvironment(const std::string& text);

}  // namespace win32
}  // namespace qm
