/*
 * Decides which features and groups a status or a fix works on, and says how the PC is managed.
 * ManagedBy checks the run's domain first and then the registry's enrolments. Select uses that
 * answer so that `all` on a managed PC puts administered groups into left_out instead of choosing
 * them. ManagedWarning and ManagedJson report from the same Selection. FinishNeeded, FinishText
 * and FinishJson turn the outcomes of a fix into the restart or sign-out it needs.
 */
#include "cli/selection.h"

#include <algorithm>

#include "platform/text_util.h"
#include "policy/string_values.h"

namespace qm {
namespace {

constexpr char kEnrollments[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Enrollments";

bool Has(const std::vector<int>& list, int n) {
  return std::find(list.begin(), list.end(), n) != list.end();
}

// The first enrolment that names an account or a management service: the text that names it.
std::string Enrolment(RegistryAccess& registry) {
  // Subkeys are visited in the order SubkeyNames gives, and ProviderID is tried before UPN in each
  // one. A missing, non-string or empty value is passed over. A RegistryError at any point ends
  // the search with an empty result, even if earlier subkeys were read.
  try {
    for (const std::string& sub : registry.SubkeyNames(kEnrollments))
      for (const char* value : {"ProviderID", "UPN"}) {
        const auto v = registry.ReadValue(std::string(kEnrollments) + "\\" + sub + "\\" + value);
        const std::optional<std::string> text = v ? StringText(*v) : std::nullopt;
        if (text && !text->empty()) return *text;
      }
  } catch (const RegistryError&) {
    // Unreadable: nothing is known of an enrolment, and the PC is taken as not enrolled.
  }
  return {};
}

std::string GroupNames(const std::vector<int>& groups) {
  std::string names;
  for (int g : groups)
    names += (names.empty() ? "" : ", ") + std::string(kPolicyFeatures[g - 1].short_name);
  return names;
}

}  // namespace

std::string ManagedBy(const RunContext& run, RegistryAccess& registry) {
  // A domain wins over an enrolment: the registry is read only when the run knows of no domain.
  if (!run.env.domain.empty()) return FormatText(run.t.managed_domain, {run.env.domain});
  const std::string enrolment = Enrolment(registry);
  if (!enrolment.empty()) return FormatText(run.t.managed_enrolled, {enrolment});
  return {};
}

Selection Select(const RunContext& run, const CliOptions& o, RegistryAccess& registry) {
  Selection s;
  s.managed = ManagedBy(run, registry);
  const bool named = !o.features.empty() || o.all;
  for (int f = 1; f <= kLastFeature; ++f) {
    const bool window = f <= kFeatureCount;
    // With nothing named and neither associations nor exclusions, features 1 to kFeatureCount are
    // chosen. With only associations or exclusions, no feature is chosen.
    bool chosen = Has(o.features, f) || (o.all && window) ||
                  (!named && !o.associations && !o.exclusions && window);
    // This is reached only for a group above kFeatureCount that was not named, because `all`
    // already chose every window feature. Example: with `all`, an administered group is put in
    // left_out on a managed PC and is chosen on an unmanaged one.
    if (!chosen && o.all) {
      // An administrator's policy is not fought: on a managed PC such a group only when named.
      if (kPolicyFeatures[f - 1].administered && !s.managed.empty())
        s.left_out.push_back(f);
      else
        chosen = true;
    }
    if (chosen) s.features.push_back(f);
  }
  return s;
}

std::string ManagedWarning(const RunContext& run, const Selection& s,
                           const std::vector<int>& shown) {
  if (s.managed.empty()) return {};
  std::vector<int> groups;
  for (int f : shown)
    if (f <= kLastFeature && kPolicyFeatures[f - 1].administered) groups.push_back(f);
  if (groups.empty()) return {};
  return FormatText(run.t.managed_warning, {s.managed, GroupNames(groups)});
}

Json ManagedJson(const Selection& s) {
  Json left_out = Json::array();
  for (int g : s.left_out) left_out.push_back(kPolicyFeatures[g - 1].short_name);
  // "by" is JSON null rather than an empty string when the PC is not managed.
  return {{"by", s.managed.empty() ? Json(nullptr) : Json(s.managed)},
          {"groups_left_out", std::move(left_out)}};
}

Finish FinishNeeded(const std::vector<ValueOutcome>& done) {
  Finish f;
  for (const ValueOutcome& v : done) {
    if (v.where == nullptr || v.where->takes_effect == TakesEffect::kAtOnce) continue;
    // Only values that were cleared or written back count; a failed or untouched value needs
    // nothing.
    if (v.outcome != Outcome::kCleared && v.outcome != Outcome::kWrittenBack) continue;
    if (v.where->takes_effect == TakesEffect::kRestart) f.needs = TakesEffect::kRestart;
    // A restart is never lowered. Example: a restart value followed by a sign-out value keeps
    // kRestart, and both values are listed.
    if (f.needs == TakesEffect::kAtOnce) f.needs = TakesEffect::kSignOut;
    f.values.push_back(v.where->FullName());
  }
  return f;
}

std::string FinishText(const RunContext& run, const Finish& f) {
  if (f.needs == TakesEffect::kAtOnce) return {};
  std::string names;
  for (const std::string& v : f.values) names += (names.empty() ? "" : ", ") + v;
  return FormatText(f.needs == TakesEffect::kRestart ? run.t.finish_restart : run.t.finish_sign_out,
                    {names});
}

Json FinishJson(const Finish& f) {
  // kAtOnce means no changed value needed a restart or sign-out, so JSON gets null.
  if (f.needs == TakesEffect::kAtOnce) return nullptr;
  return {{"needs", f.needs == TakesEffect::kRestart ? "restart" : "sign_out"},
          {"values", f.values}};
}

}  // namespace qm
