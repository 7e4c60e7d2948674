/*
 * Keeps the history of cleared places as JSON Lines. ParseHistory splits the bytes into lines, and
 * EntryOf turns each line into a HistoryEntry. HistoryLine writes an entry back so that the two
 * round-trip: an empty user goes out as null and comes back empty. ReadHistory and RecordCleared
 * reach the file only through the run's environment callbacks, at HistoryPath. RecordCleared uses
 * DayNumber to drop entries older than kHistoryDays when it rewrites the file. FindCleared works
 * only on entries already read.
 */
#include "cli/history.h"

#include "cli/backup.h"
#include "platform/text_util.h"

namespace qm {
namespace {

bool Digits(const std::string& s, size_t from, size_t count) {
  if (s.size() < from + count) return false;
  for (size_t i = from; i < from + count; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

std::optional<HistoryEntry> EntryOf(const std::string& line) {
  // Parses without exceptions, so a cut-off or hand-edited line gives a discarded value that fails
  // the object check instead of throwing.
  const Json j = Json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return std::nullopt;
  // Reads a field as text. A missing or non-string field gives nullopt, and JSON null gives an
  // empty string, which is how HistoryLine writes the machine's empty user.
  const auto text = [&j](const char* key) -> std::optional<std::string> {
    const auto found = j.find(key);
    if (found == j.end()) return std::nullopt;
    if (found->is_null()) return std::string();
    if (!found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  HistoryEntry e;
  const auto time = text("time"), user = text("user"), place = text("place"), data = text("data");
  // Time, user and place must be present, place must not be empty, and time must start with a
  // valid date. That date check is what lets RecordCleared dereference DayNumber of every parsed
  // entry. A missing or non-string data becomes empty.
  if (!time || !user || !place || place->empty() || !DayNumber(*time)) return std::nullopt;
  e.time = *time;
  e.user = *user;
  e.place = *place;
  e.data = data.value_or("");
  return e;
}

}  // namespace

std::optional<long> DayNumber(const std::string& date) {
  if (!Digits(date, 0, 4) || date[4] != '-' || !Digits(date, 5, 2) || date[7] != '-' ||
      !Digits(date, 8, 2))
    return std::nullopt;
  const long y = std::stol(date.substr(0, 4));
  const int m = std::stoi(date.substr(5, 2));
  const int d = std::stoi(date.substr(8, 2));
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // Needs a real calendar day: "2023-02-29" fails the leap test and "2024-02-29" passes, while
  // month 13 or day 00 fails the range check.
  if (m < 1 || m > 12 || d < 1 || d > kDays[m - 1] || (m == 2 && d == 29 && !leap))
    return std::nullopt;
  // Days from civil (Howard Hinnant's algorithm), for years from 0 on.
  const long yy = m <= 2 ? y - 1 : y;
  const long era = yy / 400;
  const long yoe = yy - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Worked for "1970-01-01": yy 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097 + 135080 -
  // 719468 gives 0.
  return era * 146097 + doe - 719468;
}

std::vector<HistoryEntry> ParseHistory(const std::vector<uint8_t>& bytes, size_t* skipped) {
  std::vector<HistoryEntry> entries;
  *skipped = 0;
  size_t start = 0;
  // Splits on '\n' only. A last line with no line end is still read, because `end` stops at the
  // size and `start` then passes it.
  while (start < bytes.size()) {
    size_t end = start;
    while (end < bytes.size() && bytes[end] != '\n') ++end;
    std::string line(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                     bytes.begin() + static_cast<std::ptrdiff_t>(end));
    // Drops a CR so that CRLF files parse. Blank lines are neither entries nor counted as skipped.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) {
      if (auto e = EntryOf(line))
        entries.push_back(std::move(*e));
      else
        ++*skipped;
    }
    start = end + 1;
  }
  return entries;
}

std::string HistoryLine(const HistoryEntry& e) {
  Json j = {{"time", e.time},
            {"user", e.user.empty() ? Json(nullptr) : Json(e.user)},
            {"place", e.place},
            {"data", e.data}};
  // One line whatever the data holds: the dump escapes line ends; bytes that are not UTF-8 are
  // replaced rather than refused.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::optional<ClearedBefore> FindCleared(const std::vector<HistoryEntry>& history,
                                         const std::string& user, const std::string& place) {
  std::optional<ClearedBefore> found;
  for (const HistoryEntry& e : history) {
    if (e.user != user || !SameNameNoCase(e.place, place)) continue;
    // The first ten characters are the "YYYY-MM-DD" day, and such days compare correctly as
    // strings. Example: three matching entries give times_since 2, with first set to the earliest
    // of their days.
    const std::string day = e.time.substr(0, 10);
    if (!found) {
      found = ClearedBefore{day, 0};
      continue;
    }
    ++found->times_since;
    if (day < found->first) found->first = day;
  }
  return found;
}

std::string HistoryUser(const RunContext& run, const Scope& scope, const std::string& place) {
  if (place.rfind("HKEY_LOCAL_MACHINE\\", 0) == 0) return {};
  return scope.profile ? scope.profile->sid : run.env.current_sid;
}

std::string HistoryPath(const RunContext& run) {
  const std::string folder = QuillmarDataFolder(run.env);
  return folder.empty() ? folder : Joined(folder, "history.jsonl", run.env.separator);
}

std::vector<HistoryEntry> ReadHistory(const RunContext& run, std::string* problem) {
  const std::string path = HistoryPath(run);
  // No path, no read or exists callback, or no file gives an empty history with *problem left
  // untouched.
  if (path.empty() || !run.env.read_file || !run.env.file_exists || !run.env.file_exists(path))
    return {};
  std::string error;
  const auto bytes = run.env.read_file(path, &error);
  if (!bytes) {
    *problem = FormatText(run.t.history_unreadable, {FileErrorText(run.t, error)});
    return {};
  }
  if (bytes->size() > kMaxHistoryBytes) {
    *problem = FormatText(run.t.history_unreadable,
                          {Printable(path) + ": " + std::to_string(bytes->size()) + " bytes"});
    return {};
  }
  size_t skipped = 0;
  return ParseHistory(*bytes, &skipped);
}

std::string RecordCleared(const RunContext& run, const std::vector<HistoryEntry>& cleared) {
  const std::string path = HistoryPath(run);
  if (cleared.empty() || path.empty() || !run.env.append_file) return {};
  const CliEnvironment& env = run.env;
  std::string error;
  if (env.make_folders && !env.make_folders(QuillmarDataFolder(env), &error))
    return FormatText(run.t.history_failed, {FileErrorText(run.t, error)});
  std::string lines;
  for (const HistoryEntry& e : cleared) lines += HistoryLine(e);
  // Entries past their age go when the file is written anyway; a file that cannot be read is
  // only added to, never written over.
  const std::optional<long> today = DayNumber(env.local_time ? env.local_time() : "");
  std::optional<std::vector<uint8_t>> bytes;
  if (today && env.file_exists && env.file_exists(path) && env.read_file)
    bytes = env.read_file(path, &error);
  if (bytes && bytes->size() <= kMaxHistoryBytes) {
    size_t skipped = 0;
    const std::vector<HistoryEntry> old = ParseHistory(*bytes, &skipped);
    std::string kept;
    bool dropped = false;
    for (const HistoryEntry& e : old) {
      // Example: with today at day 20000 and kHistoryDays 400, day 19599 is dropped and day 19600
      // is kept.
      if (*DayNumber(e.time) < *today - kHistoryDays)
        dropped = true;
      else
        kept += HistoryLine(e);
    }
    // Rewrites only when something was dropped: kept entries re-serialized, then the new lines.
    // Lines ParseHistory skipped are not carried into the rewritten file.
    if (dropped && env.write_file) {
      kept += lines;
      if (!env.write_file(path, std::vector<uint8_t>(kept.begin(), kept.end()), &error))
        return FormatText(run.t.history_failed, {FileErrorText(run.t, error)});
      return {};
    }
  }
  // Clears what a failed read may have left, so the message is only the append's.
  error.clear();
  if (!env.append_file(path, lines, &error))
    return FormatText(run.t.history_failed, {FileErrorText(run.t, error)});
  return {};
}

}  // namespace qm
