/*
 * Carries out the helpers that every command of a run shares, reading only the environment and
 * texts and never changing the context's own fields. Fail is the one error path: Open turns a
 * registry that cannot be opened into it, and RefuseHibernated uses it to refuse writing into a
 * hibernated offline Windows. HibernationText gives the refusal and the closing note the same
 * wording for the file. EndNotes, HibernationJson and AddOfflineJson produce the text and JSON
 * that describe an offline run at its end.
 */
#include "cli/run_context.h"

#include "cli/summary.h"

namespace qm {

Json RunContext::Head(const std::string& command) const {
  // The clock is a function the front end may leave unset, in which case the head gets an empty
  // time.
  return JsonHead(command, env.offline ? std::string() : env.computer,
                  env.local_time ? env.local_time() : std::string());
}

CliResult RunContext::Fail(const CliOptions& o, const std::string& message) const {
  CliResult r;
  r.exit_code = kExitError;
  r.err = "quillmar-cli: " + message + "\n";
  // The one summary serves both outputs: as the whole of standard output without --json, and as
  // the document's "summary" with it, while standard error always gets the prefixed message.
  r.summary = SummaryOf({FormatText(t.sum_failed, {message})});
  if (o.json) {
    // A run that failed before a command was known still writes a document, with "none" as its
    // command.
    Json doc = Head(o.command.empty() ? "none" : o.command);
    doc["error"] = message;
    doc["summary"] = r.summary;
    doc["exit_code"] = kExitError;
    r.out = JsonText(doc);
  } else {
    r.out = r.summary + "\n";
  }
  return r;
}

std::unique_ptr<RegistryAccess> RunContext::Open(const CliOptions& o, CliResult* failure) const {
  // Only RegistryError is turned into a failure here; any other exception leaves this function.
  try {
    return env.open_registry();
  } catch (const RegistryError& e) {
    *failure = Fail(o, FormatText(t.registry_failed, {e.reason()}));
    return nullptr;
  }
}

ValueOutcome RunContext::Judged(ValueOutcome v) const {
  // Only kNeedsAdmin is rewritten, and only when elevated: a non-elevated run keeps kNeedsAdmin,
  // and every other outcome passes through unchanged.
  if (env.elevated && v.outcome == Outcome::kNeedsAdmin) v.outcome = Outcome::kDenied;
  return v;
}

std::vector<RegistryError> RunContext::Commit(RegistryAccess& registry) const {
  // With no commit function nothing is reported unwritten, so callers see an empty list.
  if (!env.commit) return {};
  return env.commit(registry);
}

namespace {

std::string HibernationText(const RunContext& run) {
  // Callers check env.hibernated before calling, since it is dereferenced here.
  const HibernatedWindows& h = *run.env.hibernated;
  return h.error.empty()
             ? FormatText(run.t.hibernated_signature, {Printable(h.file), Printable(h.signature)})
             : FormatText(run.t.hibernated_unreadable, {Printable(h.file), Printable(h.error)});
}

}  // namespace

std::optional<CliResult> RunContext::RefuseHibernated(const CliOptions& o) const {
  if (!env.hibernated || env.write_hibernated) return std::nullopt;
  return Fail(o, FormatText(t.hibernated_refused, {HibernationText(*this)}));
}

std::string RunContext::EndNotes(bool wrote) const {
  std::vector<std::string> lines;
  if (env.hibernated)
    lines.push_back(
        FormatText(wrote ? t.hibernated_forced : t.hibernated_note, {HibernationText(*this)}));
  std::string forced;
  // Names are joined with ", ": forced hives "a" and "b" give "a, b"; an unset forced_hives
  // function gives no line.
  for (const std::string& file : env.forced_hives ? env.forced_hives() : std::vector<std::string>{})
    forced += (forced.empty() ? "" : ", ") + Printable(file);
  if (!forced.empty()) lines.push_back(FormatText(t.offline_forced, {forced}));
  if (wrote && !env.mount.empty())
    lines.push_back(FormatText(t.offline_unmount, {Printable(env.mount)}));
  std::string text;
  // Lines are joined by newlines with none after the last, so a run with no notes gives an empty
  // string.
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

Json RunContext::HibernationJson() const {
  if (!env.hibernated) return nullptr;
  const HibernatedWindows& h = *env.hibernated;
  // Exactly one of "signature" and "error" is non-null, chosen by whether the file could be read.
  return {{"file", h.file},
          {"signature", h.error.empty() ? Json(h.signature) : Json(nullptr)},
          {"error", h.error.empty() ? Json(nullptr) : Json(h.error)},
          {"forced", env.write_hibernated}};
}

std::string RunContext::ProcessUserName() const {
  const size_t slash = env.user.rfind('\\');
  // "DOMAIN\ana" gives "ana"; a name with no backslash is returned whole.
  return slash == std::string::npos ? env.user : env.user.substr(slash + 1);
}

void RunContext::AddOfflineJson(Json& doc) const {
  // "hibernated" is set on every report, null when not hibernated, while "opened_unclean" is added
  // only offline and may be an empty array.
  doc["hibernated"] = HibernationJson();
  if (!env.offline) return;
  Json forced = Json::array();
  if (env.forced_hives)
    for (const std::string& file : env.forced_hives()) forced.push_back(file);
  doc["opened_unclean"] = std::move(forced);
}

}  // namespace qm
