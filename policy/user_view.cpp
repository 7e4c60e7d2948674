/*
 * Maps names written for HKEY_CURRENT_USER onto one user's hives below HKEY_USERS, and maps them
 * back for backups and errors. Each RegistryAccess call of UserRegistryView sends its name through
 * Inner and then to the wrapped registry, and any RegistryError it raises is renamed through
 * BackupName. Reads, listings and deletions below Software\Classes first ask NoClasses, and for a
 * user without UsrClass.dat they return with nothing found or done. UserBackupName and
 * CurrentUserName are the free forward and reverse mappings between HKEY_CURRENT_USER names and
 * HKEY_USERS\<SID> or <SID>_Classes names.
 */
#include "policy/user_view.h"

#include <algorithm>
#include <utility>

#include "platform/text_util.h"

namespace qm {
namespace {

constexpr std::string_view kCurrentUser = "HKEY_CURRENT_USER";
constexpr std::string_view kUsers = "HKEY_USERS";
constexpr std::string_view kClasses = "\\Software\\Classes";
constexpr std::string_view kClassesSuffix = "_Classes";

// "ROOT\rest" split into the root and "\rest" (empty for the root alone).
std::pair<std::string_view, std::string_view> SplitRoot(std::string_view name) {
  // The second half keeps its backslash, so it can follow a hive name as it is:
  // "HKEY_CURRENT_USER\Software\X" gives "HKEY_CURRENT_USER" and "\Software\X".
  const size_t cut = name.find('\\');
  if (cut == std::string_view::npos) return {name, {}};
  return {name.substr(0, cut), name.substr(cut)};
}

bool IsRoot(std::string_view root, std::string_view which) {
  // Only ASCII letters are compared without regard to case, and different lengths fail before any
  // lowering.
  return root.size() == which.size() && AsciiLower(root) == AsciiLower(which);
}

// The part of a root's "\rest" below Software\Classes ("\X"; empty for that key itself);
// nullopt when it does not lie there.
std::optional<std::string_view> BelowClasses(std::string_view rest) {
  if (rest.size() < kClasses.size() || !IsRoot(rest.substr(0, kClasses.size()), kClasses))
    return std::nullopt;
  rest.remove_prefix(kClasses.size());
  // A match must end at a key boundary: "\Software\ClassesX" is not below Software\Classes, while
  // "\Software\Classes\.txt" gives "\.txt".
  if (!rest.empty() && rest[0] != '\\') return std::nullopt;
  return rest;
}

std::string Under(std::string_view hive, std::string_view below) {
  // `below` is empty or starts with a backslash, so "S-1-5-21-1-2-3-1001" and "\Software\X" give
  // "HKEY_USERS\S-1-5-21-1-2-3-1001\Software\X".
  return std::string(kUsers) + "\\" + std::string(hive) + std::string(below);
}

// Runs `call` on the inner name; an error names the value as a backup would.
template <typename Call>
auto Mapped(const UserRegistryView& view, const std::string& name, Call call) {
  // Inner stays outside the try, because the errors it throws are already named.
  const std::string inner = view.Inner(name);
  try {
    return call(inner);
  } catch (const RegistryError& e) {
    // The code and reason pass through unchanged and only the name is replaced, so a private load
    // name is not what the error shows.
    throw RegistryError(view.BackupName(name), e.code(), e.reason());
  }
}

// The same for a value by its key and name; an error names them joined, as a backup would.
template <typename Call>
auto MappedIn(const UserRegistryView& view, const std::string& key, const std::string& value,
              Call call) {
  const std::string inner = view.Inner(key);
  try {
    return call(inner);
  } catch (const RegistryError& e) {
    // The key and value are joined by FullValueName, so the error shows them as one backup entry.
    throw RegistryError(view.BackupName(FullValueName(key, value)), e.code(), e.reason());
  }
}

}  // namespace

UserRegistryView::UserRegistryView(RegistryAccess& registry, std::string hive_name, std::string sid,
                                   ClassesHive classes)
    : registry_(registry),
      hive_name_(std::move(hive_name)),
      sid_(std::move(sid)),
      classes_(std::move(classes)) {}

std::string UserRegistryView::Inner(const std::string& name) const {
  const auto [root, rest] = SplitRoot(name);
  // Below Software\Classes the name goes to the classes hive with Software\Classes dropped, so
  // "HKEY_CURRENT_USER\Software\Classes\.txt" becomes "HKEY_USERS\<classes name>\.txt". Any other
  // rest stays under the main hive.
  if (IsRoot(root, kCurrentUser)) {
    const std::optional<std::string_view> below = BelowClasses(rest);
    if (!below) return Under(hive_name_, rest);
    if (!classes_.name.empty()) return Under(classes_.name, *below);
    // When the classes hive failed to load, that load's error is reported; the file is taken to be
    // missing only when no load error was recorded.
    if (classes_.error)
      throw RegistryError(BackupName(name), classes_.error->code(), classes_.error->reason());
    throw RegistryError(BackupName(name), kFileNotFound,
                        "This user has no file types of their own: their profile has no "
                        "AppData\\Local\\Microsoft\\Windows\\UsrClass.dat.");
  }
  // HKEY_LOCAL_MACHINE names are returned exactly as given, with the case of their letters kept.
  if (IsRoot(root, "HKEY_LOCAL_MACHINE")) return name;
  throw RegistryError(name, kInvalidParameter,
                      "Only HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE are reachable in one user's "
                      "view of the registry.");
}

std::string UserRegistryView::BackupName(const std::string& name) const {
  const auto [root, rest] = SplitRoot(name);
  if (IsRoot(root, kUsers)) {
    // The backslash that SplitRoot left on the rest is dropped before the hive's name is split
    // off; "HKEY_USERS" alone gives an empty hive.
    const auto [hive, below] = SplitRoot(rest.empty() ? rest : rest.substr(1));
    // The load names are turned back into the SID's, so "HKEY_USERS\<classes name>\.txt" becomes
    // "HKEY_USERS\<SID>_Classes\.txt". Any other hive under HKEY_USERS is returned unchanged.
    if (!classes_.name.empty() && IsRoot(hive, classes_.name))
      return Under(sid_ + std::string(kClassesSuffix), below);
    if (IsRoot(hive, hive_name_)) return Under(sid_, below);
    return name;
  }
  return UserBackupName(name, sid_);
}

bool UserRegistryView::NoClasses(const std::string& name) const {
  // A classes hive that failed to load keeps this false, so Inner throws that load's error rather
  // than a read quietly finding nothing.
  if (!classes_.name.empty() || classes_.error) return false;
  const auto [root, rest] = SplitRoot(name);
  return IsRoot(root, kCurrentUser) && BelowClasses(rest).has_value();
}

// Writes do not consult NoClasses. Below Software\Classes of a user without UsrClass.dat they fail
// through Inner with kFileNotFound.
void UserRegistryView::WriteString(const std::string& name, const std::string& data) {
  Mapped(*this, name, [&](const std::string& n) { registry_.WriteString(n, data); });
}

void UserRegistryView::DeleteValue(const std::string& name) {
  if (NoClasses(name)) return;
  Mapped(*this, name, [&](const std::string& n) { registry_.DeleteValue(n); });
}

std::optional<RegValue> UserRegistryView::ReadValue(const std::string& name) {
  if (NoClasses(name)) return std::nullopt;
  return Mapped(*this, name, [&](const std::string& n) { return registry_.ReadValue(n); });
}

void UserRegistryView::WriteValue(const std::string& name, const RegValue& value) {
  Mapped(*this, name, [&](const std::string& n) { registry_.WriteValue(n, value); });
}

std::optional<RegValue> UserRegistryView::ReadValueIn(const std::string& key,
                                                      const std::string& value) {
  if (NoClasses(key)) return std::nullopt;
  return MappedIn(*this, key, value,
                  [&](const std::string& k) { return registry_.ReadValueIn(k, value); });
}

void UserRegistryView::WriteValueIn(const std::string& key, const std::string& value,
                                    const RegValue& data) {
  MappedIn(*this, key, value,
           [&](const std::string& k) { registry_.WriteValueIn(k, value, data); });
}

void UserRegistryView::DeleteValueIn(const std::string& key, const std::string& value) {
  if (NoClasses(key)) return;
  MappedIn(*this, key, value, [&](const std::string& k) { registry_.DeleteValueIn(k, value); });
}

std::vector<std::string> UserRegistryView::SubkeyNames(const std::string& key) {
  if (NoClasses(key)) return {};
  return Mapped(*this, key, [&](const std::string& n) { return registry_.SubkeyNames(n); });
}

std::vector<std::string> UserRegistryView::ValueNames(const std::string& key) {
  if (NoClasses(key)) return {};
  return Mapped(*this, key, [&](const std::string& n) { return registry_.ValueNames(n); });
}

bool UserRegistryView::DeleteKeyIfEmpty(const std::string& key) {
  // An absent classes hive has nothing to delete, so false is returned.
  if (NoClasses(key)) return false;
  return Mapped(*this, key, [&](const std::string& n) { return registry_.DeleteKeyIfEmpty(n); });
}

std::string UserBackupName(std::string_view name, std::string_view sid) {
  const auto [root, rest] = SplitRoot(name);
  if (!IsRoot(root, kCurrentUser)) return std::string(name);
  // For example, with SID S-1-5-21-1-2-3-1001, "HKEY_CURRENT_USER\Software\Classes\.txt" gives
  // "HKEY_USERS\S-1-5-21-1-2-3-1001_Classes\.txt".
  if (const auto below = BelowClasses(rest))
    return Under(std::string(sid) + std::string(kClassesSuffix), *below);
  return Under(sid, rest);
}

std::optional<UserValueName> CurrentUserName(std::string_view name) {
  const auto [root, rest] = SplitRoot(name);
  // The rest starts with a backslash, so rest.substr(1) holds the hive's name followed by the path
  // below it.
  if (!IsRoot(root, kUsers) || rest.empty()) return std::nullopt;
  const auto [hive, below] = SplitRoot(rest.substr(1));
  // The SID keeps the case it has in the name.
  if (IsSid(hive))
    return UserValueName{std::string(hive), std::string(kCurrentUser) + std::string(below)};
  // std::min keeps cut at zero for a hive name shorter than "_Classes", and such a name then fails
  // the suffix test. For example, "HKEY_USERS\S-1-5-21-1-2-3-1001_Classes\.txt" gives SID
  // "S-1-5-21-1-2-3-1001" and "HKEY_CURRENT_USER\Software\Classes\.txt".
  const size_t cut = hive.size() - std::min(hive.size(), kClassesSuffix.size());
  if (IsRoot(hive.substr(cut), kClassesSuffix) && IsSid(hive.substr(0, cut)))
    return UserValueName{std::string(hive.substr(0, cut)),
                         std::string(kCurrentUser) + std::string(kClasses) + std::string(below)};
  // Private load names fail IsSid, which requires a leading "S-1-".
  return std::nullopt;
}

}  // namespace qm
