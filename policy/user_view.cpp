#include "policy/user_view.h"

#include <utility>

#include "platform/text_util.h"

namespace qm {
namespace {

constexpr std::string_view kCurrentUser = "HKEY_CURRENT_USER";
constexpr std::string_view kUsers = "HKEY_USERS";

// "ROOT\rest" split into the root and "\rest" (empty for the root alone).
std::pair<std::string_view, std::string_view> SplitRoot(std::string_view name) {
  const size_t cut = name.find('\\');
  if (cut == std::string_view::npos) return {name, {}};
  return {name.substr(0, cut), name.substr(cut)};
}

bool IsRoot(std::string_view root, std::string_view which) {
  return root.size() == which.size() && AsciiLower(root) == AsciiLower(which);
}

// Runs `call` on the inner name; an error names the value as a backup would.
template <typename Call>
auto Mapped(const UserRegistryView& view, const std::string& name, Call call) {
  const std::string inner = view.Inner(name);
  try {
    return call(inner);
  } catch (const RegistryError& e) {
    throw RegistryError(view.BackupName(name), e.code(), e.reason());
  }
}

}  // namespace

UserRegistryView::UserRegistryView(RegistryAccess& registry, std::string hive_name, std::string sid)
    : registry_(registry), hive_name_(std::move(hive_name)), sid_(std::move(sid)) {}

std::string UserRegistryView::Inner(const std::string& name) const {
  const auto [root, rest] = SplitRoot(name);
  if (IsRoot(root, kCurrentUser))
    return std::string(kUsers) + "\\" + hive_name_ + std::string(rest);
  if (IsRoot(root, "HKEY_LOCAL_MACHINE")) return name;
  throw RegistryError(name, kInvalidParameter,
                      "Only HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE are reachable in one user's "
                      "view of the registry.");
}

std::string UserRegistryView::BackupName(const std::string& name) const {
  const auto [root, rest] = SplitRoot(name);
  if (IsRoot(root, kUsers)) {
    const auto [hive, below] = SplitRoot(rest.empty() ? rest : rest.substr(1));
    if (IsRoot(hive, hive_name_)) return std::string(kUsers) + "\\" + sid_ + std::string(below);
    return name;
  }
  return UserBackupName(name, sid_);
}

void UserRegistryView::WriteString(const std::string& name, const std::string& data) {
  Mapped(*this, name, [&](const std::string& n) { registry_.WriteString(n, data); });
}

void UserRegistryView::DeleteValue(const std::string& name) {
  Mapped(*this, name, [&](const std::string& n) { registry_.DeleteValue(n); });
}

std::optional<RegValue> UserRegistryView::ReadValue(const std::string& name) {
  return Mapped(*this, name, [&](const std::string& n) { return registry_.ReadValue(n); });
}

void UserRegistryView::WriteValue(const std::string& name, const RegValue& value) {
  Mapped(*this, name, [&](const std::string& n) { registry_.WriteValue(n, value); });
}

std::vector<std::string> UserRegistryView::SubkeyNames(const std::string& key) {
  return Mapped(*this, key, [&](const std::string& n) { return registry_.SubkeyNames(n); });
}

std::vector<std::string> UserRegistryView::ValueNames(const std::string& key) {
  return Mapped(*this, key, [&](const std::string& n) { return registry_.ValueNames(n); });
}

std::string UserBackupName(std::string_view name, std::string_view sid) {
  const auto [root, rest] = SplitRoot(name);
  if (!IsRoot(root, kCurrentUser)) return std::string(name);
  return std::string(kUsers) + "\\" + std::string(sid) + std::string(rest);
}

std::optional<UserValueName> CurrentUserName(std::string_view name) {
  const auto [root, rest] = SplitRoot(name);
  if (!IsRoot(root, kUsers) || rest.empty()) return std::nullopt;
  const auto [sid, below] = SplitRoot(rest.substr(1));
  if (!IsSid(sid)) return std::nullopt;
  return UserValueName{std::string(sid), std::string(kCurrentUser) + std::string(below)};
}

}  // namespace qm
