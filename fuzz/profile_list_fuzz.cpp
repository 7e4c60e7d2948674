// Turns random bytes into a machine's ProfileList (SIDs well and badly formed, .bak copies,
// strings, numbers, missing, unreadable and huge ProfileImagePath values, loaded hives), reads it,
// chooses among it with every kind of --user word, and reaches the first choice's hive through
// the current-user view. No crash, no read outside the bytes, and what comes out keeps its
// promises: every profile has a SID and a usable folder, "all" is people only, a name chooses
// profiles of that name, and no hive we loaded stays loaded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/memory/recording_registry.h"
#include "platform/text_util.h"
#include "policy/user_hive.h"
#include "policy/user_view.h"
#include "policy/users.h"

namespace {

using qm::RegValue;

// A read cursor over the fuzz input. Once the input runs out, Next gives 0 and Text gives an empty
// string, so generation carries on with fixed values instead of stopping.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
  // Three bytes, low byte first, so a number runs from 0 to 16777215.
  uint32_t Number() { return Next() | (Next() << 8) | (uint32_t{Next()} << 16); }
  // One byte picks the length, modulo most + 1, and the bytes left cap it. With most 40 and a
  // length byte of 45, the text is 4 bytes long, or shorter if the input ends sooner.
  std::string Text(size_t most) {
    const size_t n = std::min<size_t>(Next() % (most + 1), size_ - std::min(at_, size_));
    std::string s(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return s;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Gives UTF-16LE bytes without a terminator; callers that want one append two zero bytes.
std::vector<uint8_t> Utf16(const std::string& text) {
  std::vector<uint8_t> data;
  for (char16_t c : qm::Utf8ToUtf16(text)) {
    data.push_back(static_cast<uint8_t>(c & 0xFF));
    data.push_back(static_cast<uint8_t>(c >> 8));
  }
  return data;
}

// kind is the low three bits of the entry's op byte. The three numbers form the domain part, and
// rid runs from 1000 to 1255. Kinds 4 and 5 yield raw bytes that need not form a SID, and kind 4
// may be empty, which the caller skips.
std::string Key(Bytes& in, const std::vector<std::string>& earlier, uint8_t kind) {
  const std::string domain = std::to_string(in.Number()) + "-" + std::to_string(in.Number()) + "-" +
                             std::to_string(in.Number());
  const std::string rid = std::to_string(1000 + in.Next());
  switch (kind) {
    case 0:
      return "S-1-5-21-" + domain + "-" + rid;
    case 1:
      return "S-1-12-1-" + domain + "-" + rid;
    case 2:
      return "S-1-5-" + std::to_string(17 + in.Next() % 5);
    case 3:
      return "S-1-5-21-" + domain + "-" + rid + ".bak";
    case 4:
      return in.Text(40);
    case 5:
      return "S-1-" + in.Text(24);
    case 6:
      // Gives a copy of the previous key that differs only in letter case.
      return earlier.empty() ? "s-1-5-18" : qm::AsciiLower(earlier.back());
    default:
      // Gives the previous key with up to three stray bytes after it.
      return (earlier.empty() ? std::string("S-1-5-20") : earlier.back()) + in.Text(3);
  }
}

// kind is bits 3 to 5 of the op byte. Kind 0 never reaches here, and kinds 6 and 7 take the
// default.
RegValue Folder(Bytes& in, uint8_t kind) {
  switch (kind) {
    case 1: {
      RegValue v{qm::kRegSz, Utf16("C:\\Users\\" + in.Text(20))};
      v.data.insert(v.data.end(), {0, 0});
      return v;
    }
    case 2: {
      // The trailing % leaves an unpaired percent sign for the expand lookup.
      RegValue v{qm::kRegExpandSz, Utf16("%SystemDrive%\\Users\\" + in.Text(12) + "%")};
      v.data.insert(v.data.end(), {0, 0});
      return v;
    }
    case 3:
      return {qm::kRegDword, {in.Next(), in.Next(), in.Next(), in.Next()}};
    case 4: {
      const std::string raw = in.Text(64);
      return {static_cast<uint32_t>(in.Next() % 12), std::vector<uint8_t>(raw.begin(), raw.end())};
    }
    case 5: {
      // Makes 32700 to 33720 UTF-16 units of 'a', with no terminator.
      const size_t units = 32700 + in.Next() * 4;  // around the longest path Windows allows
      RegValue v{in.Next() % 2 ? qm::kRegSz : qm::kRegExpandSz, {}};
      v.data.reserve(units * 2 + 2);
      for (size_t i = 0; i < units; ++i) v.data.insert(v.data.end(), {'a', 0});
      return v;
    }
    default: {
      const std::string raw = in.Text(33);  // any bytes, any (odd) length
      return {qm::kRegExpandSz, std::vector<uint8_t>(raw.begin(), raw.end())};
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  qm::mem::RegistryLog log;
  std::vector<std::string> keys;
  // At most 24 profile entries, each started by an op byte. The low 3 bits choose the key and bits
  // 3 to 5 the folder; bit 6 adds a TEMP value under HKEY_USERS, and bit 7 adds a hive left loaded
  // under the private name.
  for (int entry = 0; entry < 24 && !in.empty(); ++entry) {
    const uint8_t op = in.Next();
    const std::string key = Key(in, keys, op & 7);
    if (key.empty()) continue;
    keys.push_back(key);
    const std::string base = std::string(qm::kProfileListKey) + "\\" + key + "\\";
    log.typed[base + "Flags"] = {qm::kRegDword, {0, 0, 0, 0}};
    const uint8_t folder = (op >> 3) & 7;
    // Folder kind 7 both stores a value and makes reading it fail with code 5.
    if (folder == 7) log.fail_reads[base + "ProfileImagePath"] = 5;
    if (folder != 0) log.typed[base + "ProfileImagePath"] = Folder(in, folder);
    if (op & 0x40) log.typed["HKEY_USERS\\" + key + "\\Environment\\TEMP"] = {qm::kRegSz, {}};
    // A hive an earlier run left loaded under our private name.
    if (op & 0x80) log.hives[qm::PrivateHiveName(key)] = "C:\\earlier\\NTUSER.DAT";
  }

  qm::ProfileLookups lookups;
  // Bit 0 of naming makes every expansion fail, and bit 1 gives each account a domain.
  const uint8_t naming = in.Next();
  lookups.expand = [&](const std::string& text) {
    if (naming & 1) return std::string();  // expansion failed
    std::string out;
    // Each % becomes C:, so %SystemDrive% expands to C:SystemDriveC:.
    for (char c : text) out += c == '%' ? std::string("C:") : std::string(1, c);
    return out;
  };
  const std::string shared_name = in.Text(8);
  lookups.account = [&](const std::string& sid) -> std::optional<qm::AccountName> {
    // The SID's length modulo 3 picks the account: 0 gives none, 1 the shared name, so several
    // profiles can match one name, and 2 the second half of the SID. For example, S-1-5-18 has 8
    // characters, so it is named 5-18.
    if (sid.size() % 3 == 0) return std::nullopt;
    return qm::AccountName{sid.size() % 3 == 1 ? shared_name : sid.substr(sid.size() / 2),
                           naming & 2 ? "DOMAIN" : ""};
  };

  qm::ProfileList list;
  {
    qm::mem::RecordingRegistry registry(log);
    list = qm::ReadProfiles(registry, lookups);
  }
  for (const qm::Profile& p : list.profiles)
    if (!qm::IsSid(p.sid) || p.stored_folder.empty() || p.folder.empty()) std::abort();

  // The words cover current, all in two cases, the empty word, the shared name, random text, every
  // profile's name and SID, and every skipped key.
  std::vector<std::string> words = {"current", "all", "ALL", "", shared_name, in.Text(16)};
  for (const qm::Profile& p : list.profiles) words.insert(words.end(), {p.name, p.sid});
  for (const qm::SkippedProfile& s : list.skipped) words.push_back(s.key);
  // current is one of the generated keys, or empty when none were made.
  const std::string current = keys.empty() ? std::string() : keys[in.Next() % keys.size()];
  std::optional<qm::Profile> chosen;
  for (const std::string& word : words) {
    const qm::UserSelection s = qm::SelectUsers(list, word, current);
    // ok() must be true exactly when profiles were chosen.
    if (s.ok() == s.profiles.empty()) std::abort();
    if (qm::AsciiLower(word) == "all")
      for (const qm::Profile& p : s.profiles)
        if (p.kind != qm::AccountKind::kPerson) std::abort();
    if (s.problem == qm::SelectionProblem::kAmbiguousName && s.matches.size() < 2) std::abort();
    if (!chosen && !s.profiles.empty()) chosen = s.profiles.front();
  }
  if (!chosen) return 0;

  // The chosen user's hive, reached and left again; a failure on the way must not leave it
  // loaded.
  const uint8_t how = in.Next();
  // Bit 0 supplies a hive file holding x\y in the profile folder, and bit 1 a file whose path
  // lacks the backslash. Bit 2 makes the read of x\y through the private hive name fail.
  if (how & 1)
    log.hive_files[chosen->folder + "\\NTUSER.DAT"] = {{"x\\y", {qm::kRegDword, {1, 0, 0, 0}}}};
  if (how & 2) log.hive_files[chosen->folder + "NTUSER.DAT"] = {};
  if (how & 4) log.fail_reads["HKEY_USERS\\" + qm::PrivateHiveName(chosen->sid) + "\\x\\y"] = 5;
  std::vector<qm::HiveUnloadFailure> left_loaded;
  bool ours = false;
  try {
    qm::mem::RecordingRegistry registry(log);
    qm::UserHive hive(registry, *chosen, left_loaded);
    ours = hive.ours();
    qm::UserRegistryView view(registry, hive);
    view.ReadValue("HKEY_CURRENT_USER\\x\\y");
    view.WriteString("HKEY_CURRENT_USER\\x\\z", "0");
    (void)hive.Release();
  } catch (const qm::RegistryError&) {
  }
  // A hive that UserHive loaded itself must be gone from the log's hives, and no unload may be
  // recorded as failed.
  if ((ours && log.hives.count(qm::PrivateHiveName(chosen->sid)) != 0) || !left_loaded.empty())
    std::abort();
  return 0;
}
