// What fix cleared, kept on the computer (ProgramData\Quillmar\history.jsonl, one JSON object a
// line, appended to): a lock-down that is back after a fix is one a program or a task puts back,
// and status says so. Entries older than kHistoryDays are dropped when the file is next written.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/run_context.h"
#include "cli/scopes.h"

namespace qm {

constexpr int kHistoryDays = 400;
// A history larger than this is not read (it would take years of fixes to grow so large).
constexpr size_t kMaxHistoryBytes = 8u << 20;

// One place a fix cleared.
struct HistoryEntry {
  std::string time;   // local time, "YYYY-MM-DD HH:MM:SS"
  std::string user;   // the SID whose value it was; empty for the machine's
  std::string place;  // the value's full name, HKEY_LOCAL_MACHINE\... or HKEY_CURRENT_USER\...
  std::string data;   // what it held, as the text report shows data
};

// The entries of a history file's bytes; lines that are not entries (a line cut short by a full
// disk, a hand edit) are skipped and counted in *skipped.
std::vector<HistoryEntry> ParseHistory(const std::vector<uint8_t>& bytes, size_t* skipped);
// One line of the file, with its line end.
std::string HistoryLine(const HistoryEntry& e);
// Days since 1970-01-01 of "YYYY-MM-DD..." (a proleptic Gregorian date); nullopt when the text
// does not start with a valid date.
std::optional<long> DayNumber(const std::string& date);

// How often a place was cleared before: the first time in the history, and how many times since.
struct ClearedBefore {
  std::string first;  // "YYYY-MM-DD"
  int times_since = 0;
};
std::optional<ClearedBefore> FindCleared(const std::vector<HistoryEntry>& history,
                                         const std::string& user, const std::string& place);

// The file, and the entries in it (none when it is missing; a note in *problem when it could not
// be read, which the report shows: status then knows nothing of earlier fixes).
std::string HistoryPath(const RunContext& run);
std::vector<HistoryEntry> ReadHistory(const RunContext& run, std::string* problem);
// Adds the entries at the end of the file; when it holds entries older than kHistoryDays, the
// file is written anew without them. Empty, or why the history could not be written.
std::string RecordCleared(const RunContext& run, const std::vector<HistoryEntry>& cleared);

// Whose a place of the scope is, as the history names it: nobody's (empty) for the machine's,
// else the SID of the scope's user (or of the account the tool runs as).
std::string HistoryUser(const RunContext& run, const Scope& scope, const std::string& place);

}  // namespace qm
