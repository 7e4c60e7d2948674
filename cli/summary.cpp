/*
 * Builds the single line a run ends with. Whom::Add records, feature by feature, whether a
 * machine-wide place or particular people are affected. SplitByWhom uses that record to group the
 * features for DisabledPart and FixSummary, and each group's words come from SummaryWho and
 * Counted. SummaryOf joins the parts, keeps the line on one line and caps its length.
 */
#include "cli/summary.h"

#include "policy/locations.h"

namespace qm {

std::string SummaryOf(const std::vector<std::string>& parts) {
  std::string line = "Quillmar: ";
  for (size_t i = 0; i < parts.size(); ++i) line += (i ? "; " : "") + parts[i];
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  if (line.size() <= kMaxSummaryBytes) return line;
  // Three bytes are held back for "...", which keeps the result at most kMaxSummaryBytes. Example:
  // for a 3000-byte line the cut starts at 2045. If that byte is a UTF-8 continuation byte, the
  // cut moves back to the character's lead byte and the whole character is dropped.
  size_t cut = kMaxSummaryBytes - 3;
  // Never inside a character: back over UTF-8 continuation bytes.
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  return line.substr(0, cut) + "...";
}

std::string FeatureNames(const std::vector<int>& features) {
  std::string names;
  for (int f : features) {
    // Numbers outside 1 to kLastFeature are skipped instead of being used as an index.
    if (f < 1 || f > kLastFeature) continue;
    names += (names.empty() ? "" : ", ") + std::string(kPolicyFeatures[f - 1].short_name);
  }
  return names;
}

std::string Counted(const char* one, const char* many, size_t n) {
  // Only exactly 1 takes the singular text; 0 takes the plural.
  return n == 1 ? std::string(one) : FormatText(many, {std::to_string(n)});
}

std::string SummaryWho(const CliTexts& t, bool machine_wide, bool users_named, int people) {
  // machine_wide is checked before users_named, and people matters only when users were named.
  if (machine_wide) return t.sum_for_everyone;
  if (!users_named) return t.sum_for_account;
  return people == 1 ? std::string(t.sum_for_user)
                     : FormatText(t.sum_for_users, {std::to_string(people)});
}

void Whom::Add(int feature, const std::string& user) {
  // The sets drop duplicates, so adding the same feature and user twice counts once.
  if (user.empty())
    machine.insert(feature);
  else
    people[feature].insert(user);
}

std::vector<WhomGroup> SplitByWhom(const CliTexts& t, const std::vector<int>& features,
                                   const Whom& whom) {
  WhomGroup everyone{{}, SummaryWho(t, true, whom.users_named, 0)};
  std::vector<int> rest;
  std::set<std::string> people;
  for (int f : features) {
    // A feature with any machine-wide place goes to the everyone group, and its people are not
    // counted.
    if (whom.machine.count(f)) {
      everyone.features.push_back(f);
      continue;
    }
    rest.push_back(f);
    if (const auto found = whom.people.find(f); found != whom.people.end())
      people.insert(found->second.begin(), found->second.end());
  }
  std::vector<WhomGroup> groups;
  if (!everyone.features.empty()) groups.push_back(std::move(everyone));
  if (!rest.empty())
    groups.push_back(
        {std::move(rest), SummaryWho(t, false, whom.users_named, static_cast<int>(people.size()))});
  return groups;
}

std::string DisabledPart(const CliTexts& t, const std::vector<int>& features, const Whom& whom,
                         size_t checked) {
  // With nothing disabled, the part gives the number checked instead.
  if (features.empty()) return FormatText(t.sum_none_disabled, {std::to_string(checked)});
  std::string part;
  for (const WhomGroup& g : SplitByWhom(t, features, whom))
    part += (part.empty() ? "" : "; ") +
            Counted(t.sum_disabled_one, t.sum_disabled_many, g.features.size()) + " " + g.who +
            " (" + FeatureNames(g.features) + ")";
  return part;
}

std::string FixSummary(const CliTexts& t, const FixFacts& f) {
  std::vector<std::string> parts;
  if (!f.changed.empty()) {
    for (const WhomGroup& g : SplitByWhom(t, f.changed, f.whom)) {
      const std::string names = " " + g.who + " (" + FeatureNames(g.features) + ")";
      const std::string count = Counted(t.sum_features_one, t.sum_features_many, g.features.size());
      // A dry run says so once, before its first group.
      parts.push_back(
          !f.dry_run ? Counted(t.sum_cleared_one, t.sum_cleared_many, g.features.size()) + names
          : parts.empty() ? FormatText(t.sum_would_clear, {count}) + names
                          : count + names);
    }
  } else if (f.failed == 0 && !f.error) {
    // Nothing changed because something failed: that is the whole story, said below.
    parts.push_back(FormatText(t.sum_nothing_to_clear, {std::to_string(f.checked)}));
  }
  if (f.backup) parts.push_back(FormatText(t.sum_backup, {*f.backup}));
  if (!f.written_back.empty())
    parts.push_back(FormatText(t.sum_written_back, {FeatureNames(f.written_back)}));
  if (!f.still.empty()) parts.push_back(FormatText(t.sum_still, {FeatureNames(f.still)}));
  // A count of failed changes replaces the general error part, so only one of them is said.
  if (f.failed > 0)
    parts.push_back(FormatText(t.sum_changes_failed, {std::to_string(f.failed)}));
  else if (f.error)
    parts.push_back(t.sum_errors);
  // A dry run changed nothing, so it never asks for a restart or a sign-out.
  if (!f.dry_run && f.needs == TakesEffect::kRestart) parts.push_back(t.sum_restart);
  if (!f.dry_run && f.needs == TakesEffect::kSignOut) parts.push_back(t.sum_sign_out);
  return SummaryOf(parts);
}

}  // namespace qm
