#include "cli/run_context.h"

namespace qm {

CliResult RunContext::Fail(const CliOptions& o, const std::string& message) const {
  CliResult r;
  r.exit_code = kExitError;
  r.err = "quillmar-cli: " + message + "\n";
  if (o.json) {
    Json doc = JsonHead(o.command.empty() ? "none" : o.command);
    doc["error"] = message;
    doc["exit_code"] = kExitError;
    r.out = JsonText(doc);
  }
  return r;
}

std::unique_ptr<RegistryAccess> RunContext::Open(const CliOptions& o, CliResult* failure) const {
  try {
    return env.open_registry();
  } catch (const RegistryError& e) {
    *failure = Fail(o, FormatText(t.registry_failed, {e.reason()}));
    return nullptr;
  }
}

ValueOutcome RunContext::Judged(ValueOutcome v) const {
  if (env.elevated && v.outcome == Outcome::kNeedsAdmin) v.outcome = Outcome::kDenied;
  return v;
}

std::vector<RegistryError> RunContext::Commit(RegistryAccess& registry) const {
  if (!env.commit) return {};
  return env.commit(registry);
}

std::string RunContext::ProcessUserName() const {
  const size_t slash = env.user.rfind('\\');
  return slash == std::string::npos ? env.user : env.user.substr(slash + 1);
}

}  // namespace qm
