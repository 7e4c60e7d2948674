/*
 * Turns a hive problem into one message in the run's language. Every kind of damage is wrapped in
 * hive_damaged with the file's path. A hive Windows did not finish writing (not saved, or with a
 * newer log) instead gets its own sentence, what to do and, when asked, the --force hint.
 */
#include "cli/hive_texts.h"

#include "cli/output.h"

namespace qm {

std::string HiveProblemText(const CliTexts& t, const hive::HiveProblem& p, bool force_hint) {
  using hive::HiveTrouble;
  const std::string path = Printable(p.path);
  const std::string first = std::to_string(p.first);
  const std::string second = std::to_string(p.second);
  // Each damage case returns at once, so only the two unclean cases reach the advice at the end.
  const auto damaged = [&](const std::string& why) {
    return FormatText(t.hive_damaged, {path, why});
  };
  std::string unclean;
  switch (p.trouble) {
    case HiveTrouble::kCannotRead:
      return FormatText(t.hive_cannot_read, {path, Printable(p.detail)});
    case HiveTrouble::kEmpty:
      return damaged(t.hive_empty);
    case HiveTrouble::kNotAHive:
      return damaged(t.hive_not_a_hive);
    case HiveTrouble::kTooShort:
      return damaged(FormatText(t.hive_too_short, {first}));
    case HiveTrouble::kBadChecksum:
      return damaged(t.hive_bad_checksum);
    case HiveTrouble::kShorterThanHeader:
      return damaged(FormatText(t.hive_shorter_than_header, {first, second}));
    case HiveTrouble::kUnreadable:
      return damaged(FormatText(t.hive_unreadable, {Printable(p.detail)}));
    case HiveTrouble::kPartUnreadable:
      return damaged(FormatText(t.hive_part_unreadable, {Printable(p.detail)}));
    case HiveTrouble::kNotSavedCompletely:
      unclean = FormatText(t.hive_not_saved, {path, first, second});
      break;
    case HiveTrouble::kLogNewer:
      unclean = FormatText(t.hive_log_newer, {path, Printable(p.detail), first, second});
      break;
  }
  unclean += std::string(" ") + t.hive_what_to_do;
  // The hint goes on a line of its own, after the advice.
  if (force_hint) unclean += std::string("\n") + t.hive_force_hint;
  return unclean;
}

}  // namespace qm
