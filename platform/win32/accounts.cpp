/*
 * Answers who is who on this Windows computer from the process token, the account lookups, the
 * console session and the local group and join queries. Functions of wtsapi32 and netapi32 are
 * reached through Procedure on a library loaded from System32 for each call, and a missing library
 * or function makes the answer nullopt or empty. The lookup helpers turn SIDs into names and back,
 * each asking once for its buffer sizes and then again to fill them. GatherWhoIsWho calls the
 * public functions one after another.
 */
#include "platform/win32/accounts.h"

// <windows.h> (through win32_base.h) first: the headers after it need its types.
// clang-format off
#include "platform/win32/win32_base.h"
#include <lm.h>
#include <sddl.h>
#include <wtsapi32.h>
// clang-format on

#include <vector>

#include "platform/win32/dll_safety.h"
#include "platform/win32/scoped.h"

namespace qm::win32 {
namespace {

// A function of a DLL loaded at run time, as its real type (through void*: a FARPROC is not it).
template <typename Fn>
Fn Procedure(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::string SidText(PSID sid) {
  ScopedLocal<wchar_t*> text;
  if (!ConvertSidToStringSidW(sid, text.out())) return {};
  return Narrow(text.get());
}

// Fills in the name and domain of the account `sid` names; false when none is found.
bool NameAccount(PSID sid, Account* account) {
  DWORD name_size = 0, domain_size = 0;
  SID_NAME_USE use;
  // This first call has no buffers and fails, but sets the sizes it needs; a name size of 0 means
  // the SID names no account.
  LookupAccountSidW(nullptr, sid, nullptr, &name_size, nullptr, &domain_size, &use);
  if (name_size == 0) return false;
  // Zero-filled and one longer than asked, so each buffer stays terminated for Narrow.
  std::vector<wchar_t> name(name_size + 1), domain(domain_size + 1);
  if (!LookupAccountSidW(nullptr, sid, name.data(), &name_size, domain.data(), &domain_size, &use))
    return false;
  account->name = Narrow(name.data());
  account->domain = Narrow(domain.data());
  // The fields are filled even when the name comes back empty, but the result is then false.
  return !account->name.empty();
}

// The SID of an account by its name ("DOMAIN\name"); empty when it names none.
std::string SidOfName(const std::wstring& qualified) {
  DWORD sid_size = 0, domain_size = 0;
  SID_NAME_USE use;
  LookupAccountNameW(nullptr, qualified.c_str(), nullptr, &sid_size, nullptr, &domain_size, &use);
  // As in NameAccount, the sizing call leaves sid_size at 0 for a name that resolves to nothing.
  if (sid_size == 0) return {};
  std::vector<BYTE> sid(sid_size);
  std::vector<wchar_t> domain(domain_size + 1);
  if (!LookupAccountNameW(nullptr, qualified.c_str(), sid.data(), &sid_size, domain.data(),
                          &domain_size, &use))
    return {};
  return SidText(sid.data());
}

// A piece of this process's token; empty when it cannot be read.
std::vector<BYTE> TokenPart(TOKEN_INFORMATION_CLASS what) {
  ScopedHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out())) return {};
  DWORD size = 0;
  // Asked with no buffer to learn the size; the call fails but fills `size`.
  GetTokenInformation(token.get(), what, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<BYTE> part(size);
  if (!GetTokenInformation(token.get(), what, part.data(), size, &size)) return {};
  return part;
}

}  // namespace

std::optional<Account> ProcessUser() {
  const std::vector<BYTE> part = TokenPart(TokenUser);
  // Checked before the cast, so a short or empty read is never taken for a TOKEN_USER.
  if (part.size() < sizeof(TOKEN_USER)) return std::nullopt;
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(part.data())->User.Sid;
  Account account;
  account.sid = SidText(sid);
  if (account.sid.empty()) return std::nullopt;
  // A SID whose name cannot be looked up still gives an account, with only `sid` set.
  NameAccount(sid, &account);
  return account;
}

bool ProcessElevated() {
  const std::vector<BYTE> part = TokenPart(TokenElevation);
  return part.size() >= sizeof(TOKEN_ELEVATION) &&
         reinterpret_cast<const TOKEN_ELEVATION*>(part.data())->TokenIsElevated != 0;
}

std::optional<Account> ConsoleUser() {
  const DWORD session = WTSGetActiveConsoleSessionId();
  if (session == 0xFFFFFFFF) return std::nullopt;  // the console is being switched: nobody
  const ScopedLibrary wts(LoadSystem32Library(L"wtsapi32.dll"));
  if (!wts) return std::nullopt;
  const auto query =
      Procedure<decltype(&WTSQuerySessionInformationW)>(wts.get(), "WTSQuerySessionInformationW");
  const auto free_memory = Procedure<decltype(&WTSFreeMemory)>(wts.get(), "WTSFreeMemory");
  if (query == nullptr || free_memory == nullptr) return std::nullopt;
  auto text = [&](WTS_INFO_CLASS what) {
    LPWSTR buffer = nullptr;
    DWORD bytes = 0;
    std::string result;
    if (query(WTS_CURRENT_SERVER_HANDLE, session, what, &buffer, &bytes) && buffer != nullptr) {
      // Up to the terminator, and never past the bytes it says it returned.
      const size_t most = bytes / sizeof(wchar_t);
      size_t n = 0;
      while (n < most && buffer[n] != 0) ++n;
      result = Narrow(std::wstring_view(buffer, n));
    }
    // Freed whenever a buffer was handed back, whether or not the query reported success.
    if (buffer != nullptr) free_memory(buffer);
    return result;
  };
  Account account;
  account.name = text(WTSUserName);
  if (account.name.empty()) return std::nullopt;  // the sign-in screen
  account.domain = text(WTSDomainName);
  // Qualified as DOMAIN\name when a domain was reported; a failed lookup leaves `sid` empty, but
  // the account is still returned.
  account.sid =
      SidOfName(Wide(account.domain.empty() ? account.name : account.domain + "\\" + account.name));
  return account;
}

std::optional<Account> AccountOfSid(const std::string& sid) {
  // ConvertStringSidToSid also takes aliases ("SY", "BA") and, in Wine, empty text.
  if (sid.size() < 5 || (sid[0] != 'S' && sid[0] != 's') || sid.compare(1, 3, "-1-") != 0)
    return std::nullopt;
  ScopedLocal<PSID> binary;
  if (!ConvertStringSidToSidW(Wide(sid).c_str(), binary.out())) return std::nullopt;
  Account account;
  account.sid = sid;
  if (!NameAccount(binary.get(), &account)) return std::nullopt;
  return account;
}

std::optional<bool> InAdministratorsGroup(const std::string& sid) {
  static constexpr char kAdministrators[] = "S-1-5-32-544";
  const std::optional<Account> process = ProcessUser();
  // Both sides are lowered because the given SID may be written with 's'.
  if (process && AsciiLower(process->sid) == AsciiLower(sid)) {
    // Under UAC the group is in the token for deny only until the user is elevated: a member
    // all the same.
    const std::vector<BYTE> part = TokenPart(TokenGroups);
    if (part.size() < sizeof(TOKEN_GROUPS)) return std::nullopt;
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(part.data());
    // Every group in the token counts, whatever its attributes, so a deny-only entry still gives
    // true.
    for (DWORD i = 0; i < groups->GroupCount; ++i)
      if (SidText(groups->Groups[i].Sid) == kAdministrators) return true;
    return false;
  }
  const std::optional<Account> account = AccountOfSid(sid);
  // The group is found by its SID and later compared by the name the lookup returns, whatever the
  // group is called on this computer.
  const std::optional<Account> administrators = AccountOfSid(kAdministrators);
  if (!account || !administrators) return std::nullopt;
  const ScopedLibrary netapi(LoadSystem32Library(L"netapi32.dll"));
  if (!netapi) return std::nullopt;
  const auto local_groups =
      Procedure<decltype(&NetUserGetLocalGroups)>(netapi.get(), "NetUserGetLocalGroups");
  const auto free_buffer = Procedure<decltype(&NetApiBufferFree)>(netapi.get(), "NetApiBufferFree");
  if (local_groups == nullptr || free_buffer == nullptr) return std::nullopt;
  const std::wstring qualified =
      Wide(account->domain.empty() ? account->name : account->domain + "\\" + account->name);
  LPBYTE buffer = nullptr;
  DWORD read = 0, total = 0;
  // Level 0 returns group names only; LG_INCLUDE_INDIRECT adds the groups the account belongs to
  // through other groups.
  const NET_API_STATUS status = local_groups(nullptr, qualified.c_str(), 0, LG_INCLUDE_INDIRECT,
                                             &buffer, MAX_PREFERRED_LENGTH, &read, &total);
  // Stays nullopt when the query fails; false once it succeeds, and true when any returned name
  // equals the Administrators group's, ignoring case.
  std::optional<bool> member;
  if (status == NERR_Success && buffer != nullptr) {
    member = false;
    const auto* groups = reinterpret_cast<const LOCALGROUP_USERS_INFO_0*>(buffer);
    for (DWORD i = 0; i < read; ++i)
      if (groups[i].lgrui0_name != nullptr &&
          CompareStringOrdinal(groups[i].lgrui0_name, -1, Wide(administrators->name).c_str(), -1,
                               TRUE) == CSTR_EQUAL)
        member = true;
  }
  if (buffer != nullptr) free_buffer(buffer);
  return member;
}

std::string JoinedDomain() {
  const ScopedLibrary netapi(LoadSystem32Library(L"netapi32.dll"));
  if (!netapi) return {};
  const auto join =
      Procedure<decltype(&NetGetJoinInformation)>(netapi.get(), "NetGetJoinInformation");
  const auto free_buffer = Procedure<decltype(&NetApiBufferFree)>(netapi.get(), "NetApiBufferFree");
  if (join == nullptr || free_buffer == nullptr) return {};
  LPWSTR name = nullptr;
  NETSETUP_JOIN_STATUS status = NetSetupUnknownStatus;
  if (join(nullptr, &name, &status) != NERR_Success) return {};
  std::string domain;
  // A workgroup computer also reports a name, under another status; only a domain's name is kept.
  if (status == NetSetupDomainName && name != nullptr) domain = Narrow(name);
  if (name != nullptr) free_buffer(name);
  return domain;
}

std::string ExpandEnvironment(const std::string& text) {
  const std::wstring in = Wide(text);
  // The size reported counts the terminating null, and 0 means the expansion failed.
  DWORD size = ExpandEnvironmentStringsW(in.c_str(), nullptr, 0);
  // The environment may change between the calls: ask again with the size it reports then.
  for (int attempt = 0; size != 0 && attempt < 4; ++attempt) {
    std::vector<wchar_t> out(size);
    const DWORD needed = ExpandEnvironmentStringsW(in.c_str(), out.data(), size);
    if (needed == 0) return {};
    // A needed size at or below the buffer's means the text fitted; if 20 was asked and 25 is
    // needed after the environment grew, the next attempt allocates 25.
    if (needed <= size) return Narrow(out.data());
    size = needed;
  }
  return {};
}

WhoIsWho GatherWhoIsWho() {
  WhoIsWho who;
  who.process_user = ProcessUser();
  // True only for an exact match of the SID text; false when the process user could not be read.
  who.system = who.process_user && who.process_user->sid == "S-1-5-18";
  who.elevated = ProcessElevated();
  who.console_user = ConsoleUser();
  who.joined_domain = JoinedDomain();
  return who;
}

}  // namespace qm::win32
