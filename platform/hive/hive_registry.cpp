#include "platform/hive/hive_registry.h"

#include <fcntl.h>
#include <hivex.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "platform/hive/hive_file_check.h"
#include "platform/hive/hive_layout.h"
#include "platform/hive/hive_names.h"
#include "platform/hive/hive_reader.h"
#include "platform/hive/hive_walker.h"
#include "platform/hive/offline_windows.h"
#include "platform/posix_fd.h"
#include "platform/text_util.h"

namespace qm::hive {

struct HiveRegistry::Hive {
  std::vector<std::string> key;  // {"HKEY_LOCAL_MACHINE", "SOFTWARE"}
  std::string key_name;          // "HKEY_LOCAL_MACHINE\SOFTWARE"
  std::string path;
  // Read where it lies until its first change; then hivex's copy in memory holds it, from that
  // change until it is written.
  std::unique_ptr<HiveReader> reader;
  hive_h* handle = nullptr;
  std::optional<HiveProblem> refused;     // why it could not be opened, once tried
  std::optional<HiveProblem> unwritable;  // why hivex could not take it in to change it
  bool changed = false;
  bool commit_failed = false;  // CommitEach could not write it
  SubkeyIndex subkeys;         // by the keys' offsets, which hivex's copy and the file share
};

// A key as a hive and the names of the keys from its root down to it.
struct HiveRegistry::Place {
  Hive* hive;
  std::vector<std::string> path;
};

namespace {

constexpr const char* kLocalMachine = "HKEY_LOCAL_MACHINE";
constexpr const char* kUsers = "HKEY_USERS";
constexpr const char* kCurrentUser = "HKEY_CURRENT_USER";

std::vector<std::string> SplitKey(const std::string& key_name) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = key_name.find('\\', start);
    parts.push_back(key_name.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

std::atomic<unsigned> g_copy_count{0};

}  // namespace

HiveRegistry::HiveRegistry(HiveOptions options) : options_(std::move(options)) {}

HiveRegistry::~HiveRegistry() {
  for (const auto& hive : hives_)
    if (hive->handle) hivex_close(hive->handle);
}

void HiveRegistry::AddHive(std::vector<std::string> key, const std::string& path) {
  for (const auto& hive : hives_) {
    if (!SameName(hive->key[0], key[0]) || !SameName(hive->key[1], key[1])) continue;
    // Given again: the new file, unless the first one is in use already.
    if (hive->reader || hive->handle || hive->refused)
      throw std::logic_error("the hive of " + hive->key_name + " is in use already");
    hive->path = path;
    return;
  }
  auto hive = std::make_unique<Hive>();
  hive->key_name = key[0] + "\\" + key[1];
  hive->key = std::move(key);
  hive->path = path;
  hives_.push_back(std::move(hive));
}

void HiveRegistry::SetSoftwareHive(const std::string& path) {
  AddHive({kLocalMachine, "SOFTWARE"}, path);
}

void HiveRegistry::AddUserHive(const std::string& sid, const std::string& path) {
  AddHive({kUsers, sid}, path);
}

void HiveRegistry::MapCurrentUser(const std::string& sid) { current_user_ = sid; }

HiveRegistry::Place HiveRegistry::Locate(const std::string& full_name,
                                         const std::string& key_name) {
  std::vector<std::string> parts = SplitKey(key_name);
  for (const std::string& part : parts)
    if (part.empty())
      throw RegistryError(full_name, kBadName,
                          "This is not a registry name: a part of it between backslashes is "
                          "empty.");
  if (SameName(parts[0], kCurrentUser)) {
    if (!current_user_)
      throw RegistryError(full_name, kNotSupported,
                          "An offline Windows has no current user: name the user's key as "
                          "HKEY_USERS\\<SID>.");
    parts[0] = kUsers;
    parts.insert(parts.begin() + 1, *current_user_);
  }
  for (const auto& hive : hives_) {
    if (parts.size() < hive->key.size() || !SameName(parts[0], hive->key[0]) ||
        !SameName(parts[1], hive->key[1]))
      continue;
    return Place{hive.get(), std::vector<std::string>(parts.begin() + 2, parts.end())};
  }
  std::string reachable;
  for (const auto& hive : hives_) reachable += (reachable.empty() ? "" : ", ") + hive->key_name;
  throw RegistryError(full_name, kNotSupported,
                      "This key is in none of the offline Windows' hives that were given (" +
                          (reachable.empty() ? std::string("none") : reachable) + ").");
}

namespace {

// A hive that hivex would not read: what is wrong is said in our words or the system's.
HiveProblem Unreadable(const std::string& path, const std::string& why) {
  return {
      kHiveDamaged,
      "The hive " + path + " is damaged: hivex cannot read it (" + why + "). It is left as it is.",
      HiveTrouble::kUnreadable, path, why};
}

// The system's cached pages of a file we hold elsewhere: given back, so that the next hive's
// copy is written into pages just freed rather than new ones (the copy of a hive is as large as
// the hive; a virtual machine pays for pages it hands out for the first time).
void DropCachedPages(const std::string& path) {
  Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() >= 0) (void)::posix_fadvise(file.get(), 0, 0, POSIX_FADV_DONTNEED);
}

HiveProblem CannotOpen(const std::string& path, int code) {
  return code == ENOENT || code == EACCES || code == EPERM
             ? HiveProblem{kHiveCannotOpen,
                           "Cannot read the hive " + path + ": " + Reason(code) + ".",
                           HiveTrouble::kCannotRead, path, Reason(code)}
             : Unreadable(path, Reason(code));
}

}  // namespace

void HiveRegistry::Open(Hive& hive, const std::string& full_name) {
  if (hive.reader || hive.handle) return;
  if (!hive.refused) {
    hive.refused = CheckHiveFile(hive.path, options_.force);
    if (!hive.refused && options_.force) {
      const auto unclean = CheckHiveFile(hive.path, false);
      if (unclean && unclean->code == kHiveNotClean) forced_open_.push_back(hive.path);
    }
    // Its bins must follow each other as hivex requires; the cells in them are checked as they
    // are read, and by hivex when the hive is changed.
    if (!hive.refused)
      if (auto wrong = CheckHiveLayout(hive.path)) hive.refused = Unreadable(hive.path, *wrong);
    if (!hive.refused) {
      int code = 0;
      std::string why;
      hive.reader = HiveReader::Open(hive.path, &code, &why);
      if (!hive.reader)
        hive.refused = code != 0 ? CannotOpen(hive.path, code) : Unreadable(hive.path, why);
    }
  }
  if (hive.refused) throw HiveError(full_name, *hive.refused);
}

void HiveRegistry::Writable(Hive& hive, const std::string& full_name) {
  if (hive.handle) return;
  if (!hive.unwritable) {
    // HIVEX_OPEN_WRITE lets hivex change its copy in memory only: it reads the file whole and
    // never writes it (Commit writes a new file), so a hive on a read-only mount opens too.
    // Its keys keep their offsets, which the reader's and the index's are.
    errno = 0;
    hive.handle = hivex_open(hive.path.c_str(), HIVEX_OPEN_WRITE);
    if (hive.handle) {
      DropCachedPages(hive.path);
      return;
    }
    hive.unwritable = CannotOpen(hive.path, errno);
  }
  throw HiveError(full_name, *hive.unwritable);
}

const HiveProblem* HiveRegistry::RefusalOf(const std::string& hive_key) const {
  for (const auto& hive : hives_)
    if (hive->refused && AsciiLower(hive->key_name) == AsciiLower(hive_key)) return &*hive->refused;
  return nullptr;
}

std::vector<std::string> HiveRegistry::ForcedOpen() const { return forced_open_; }

std::vector<RegistryError> HiveRegistry::OpenAll() {
  std::vector<RegistryError> refused;
  for (const auto& hive : hives_) {
    try {
      Open(*hive, hive->key_name);
    } catch (const RegistryError& e) {
      refused.push_back(e);
    }
  }
  return refused;
}

HiveRegistry::Place HiveRegistry::Reach(const std::string& full_name, const std::string& key_name) {
  Place place = Locate(full_name, key_name);
  Open(*place.hive, full_name);
  return place;
}

void HiveRegistry::SplitValue(const std::string& full_name, std::string* key_name,
                              std::string* value_name) {
  // "A\B\C" is value C of key A\B; "A\B\" is the default value of A\B.
  const size_t last = full_name.rfind('\\');
  if (last == std::string::npos)
    throw RegistryError(full_name, kBadName, "This is not a full registry value name.");
  *key_name = full_name.substr(0, last);
  *value_name = full_name.substr(last + 1);
}

std::optional<RegValue> HiveRegistry::ReadValue(const std::string& full_name) {
  std::string key, value;
  SplitValue(full_name, &key, &value);
  return ReadValueIn(key, value);
}

void HiveRegistry::WriteValue(const std::string& full_name, const RegValue& value) {
  std::string key, value_name;
  SplitValue(full_name, &key, &value_name);
  WriteValueIn(key, value_name, value);
}

void HiveRegistry::DeleteValue(const std::string& full_name) {
  std::string key, value;
  SplitValue(full_name, &key, &value);
  DeleteValueIn(key, value);
}

std::optional<RegValue> HiveRegistry::ReadValueIn(const std::string& key_name,
                                                  const std::string& value) {
  const std::string full_name = FullValueName(key_name, value);
  const Place place = Reach(full_name, key_name);
  const Walker walk(*place.hive, full_name);
  const hive_node_h node = walk.Find(place.path);
  if (node == 0) return std::nullopt;
  std::string stored;
  const hive_value_h v = walk.FindValue(node, value, &stored);
  if (v == 0) return std::nullopt;
  return walk.Data(v);
}

void HiveRegistry::WriteValueIn(const std::string& key_name, const std::string& value_name,
                                const RegValue& value) {
  const std::string full_name = FullValueName(key_name, value_name);
  const Place place = Reach(full_name, key_name);
  Hive& hive = *place.hive;
  // A value that is there already as it would be written leaves the hive unchanged; the name
  // it has there is the one written.
  std::string stored = value_name;
  {
    const Walker look(hive, full_name);
    if (const hive_node_h key = look.Find(place.path); key != 0)
      if (const hive_value_h old = look.FindValue(key, value_name, &stored); old != 0)
        if (look.Data(old) == value) return;
  }
  Writable(hive, full_name);
  const Walker walk(hive, full_name);
  bool created = false;
  const hive_node_h node = walk.FindOrCreate(place.path, &created);
  hive.changed = hive.changed || created;
  // hivex takes the bytes as they are; an empty value still needs a buffer to point at.
  static char no_data = 0;
  hive_set_value set{};
  set.key = stored.data();
  SetTypeNumber(&set.t, value.type);
  set.len = value.data.size();
  set.value = value.data.empty() ? &no_data
                                 : reinterpret_cast<char*>(const_cast<uint8_t*>(value.data.data()));
  errno = 0;
  if (hivex_node_set_value(hive.handle, node, &set, 0) != 0)
    CannotChange(full_name, hive.path, "the value");
  hive.changed = true;
}

void HiveRegistry::WriteString(const std::string& full_name, const std::string& data) {
  // As the registry keeps a string: UTF-16LE with its terminating zero.
  RegValue value{kRegSz, {}};
  for (char16_t c : Utf8ToUtf16(data)) {
    value.data.push_back(static_cast<uint8_t>(c & 0xFF));
    value.data.push_back(static_cast<uint8_t>(c >> 8));
  }
  value.data.push_back(0);
  value.data.push_back(0);
  WriteValue(full_name, value);
}

void HiveRegistry::DeleteValueIn(const std::string& key_name, const std::string& value_name) {
  const std::string full_name = FullValueName(key_name, value_name);
  const Place place = Reach(full_name, key_name);
  Hive& hive = *place.hive;
  // Found before hivex takes the hive in: its keys keep their offsets there.
  const hive_node_h node = Walker(hive, full_name).Find(place.path);
  std::string stored;
  if (node == 0 || Walker(hive, full_name).FindValue(node, value_name, &stored) == 0) return;
  Writable(hive, full_name);
  const Walker walk(hive, full_name);
  // hivex replaces a key's values as a whole: the others are written back as they were.
  std::vector<std::string> names;
  std::vector<RegValue> kept;
  bool found = false;
  for (hive_value_h v : walk.Values(node)) {
    std::string name = walk.ValueName(v);
    if (!found && SameName(name, value_name)) {
      found = true;
      continue;
    }
    kept.push_back(walk.Data(v));
    names.push_back(std::move(name));
  }
  if (!found) return;
  static char no_data = 0;
  std::vector<hive_set_value> set(kept.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    set[i].key = names[i].data();
    SetTypeNumber(&set[i].t, kept[i].type);
    set[i].len = kept[i].data.size();
    set[i].value = kept[i].data.empty() ? &no_data : reinterpret_cast<char*>(kept[i].data.data());
  }
  errno = 0;
  if (hivex_node_set_values(hive.handle, node, set.size(), set.data(), 0) != 0)
    CannotChange(full_name, hive.path, "the values of the key");
  hive.changed = true;
}

std::vector<std::string> HiveRegistry::SubkeyNames(const std::string& full_key_name) {
  return Names(full_key_name, /*subkeys=*/true);
}

std::vector<std::string> HiveRegistry::ValueNames(const std::string& full_key_name) {
  return Names(full_key_name, /*subkeys=*/false);
}

std::vector<std::string> HiveRegistry::Names(const std::string& full_key_name, bool subkeys) {
  const Place place = Reach(full_key_name, full_key_name);
  const Walker walk(*place.hive, full_key_name);
  std::vector<std::string> names;
  const hive_node_h node = walk.Find(place.path);
  if (node == 0) return names;
  for (size_t item : subkeys ? walk.Children(node) : walk.Values(node))
    names.push_back(subkeys ? walk.NodeName(item) : walk.ValueName(item));
  return names;
}

bool HiveRegistry::DeleteKeyIfEmpty(const std::string& full_key_name) {
  const Place place = Reach(full_key_name, full_key_name);
  if (place.path.empty()) return false;
  Hive& hive = *place.hive;
  // Found before hivex takes the hive in: its keys keep their offsets there.
  const Walker look(hive, full_key_name);
  const hive_node_h node = look.Find(place.path);
  if (node == 0 || !look.Children(node).empty() || !look.Values(node).empty()) return false;
  Writable(hive, full_key_name);
  errno = 0;
  if (hivex_node_delete_child(hive.handle, node) != 0)
    CannotChange(full_key_name, hive.path, "the key " + place.path.back());
  hive.subkeys.clear();
  hive.changed = true;
  return true;
}

bool HiveRegistry::HasChanges() const {
  for (const auto& hive : hives_)
    if (hive->changed) return true;
  return false;
}

void HiveRegistry::Commit() {
  for (const auto& hive : hives_)
    if (hive->changed) CommitHive(*hive);
}

std::vector<RegistryError> HiveRegistry::CommitEach() {
  std::vector<RegistryError> failed;
  for (const auto& hive : hives_) {
    if (!hive->changed || hive->commit_failed) continue;
    try {
      CommitHive(*hive);
    } catch (const RegistryError& e) {
      hive->commit_failed = true;
      failed.push_back(e);
    }
  }
  return failed;
}

void HiveRegistry::CommitHive(Hive& hive) {
  const size_t cut = hive.path.rfind('/');
  const std::string folder = cut == std::string::npos ? "." : hive.path.substr(0, cut);
  const std::string name = cut == std::string::npos ? hive.path : hive.path.substr(cut + 1);
  if (auto why = WhyNotWritable(folder))
    throw RegistryError(hive.key_name, kHiveWriteProtected, *why);

  std::string copy;
  auto fail = [&](const std::string& why) {
    if (!copy.empty()) ::unlink(copy.c_str());
    throw RegistryError(
        hive.key_name, kHiveCannotWrite,
        "Cannot write the hive " + hive.path + ": " + why + ". The hive is as it was.");
  };
  struct stat old = {};
  if (::stat(hive.path.c_str(), &old) != 0) fail(Reason(errno));

  // The new copy, beside the hive so that a rename can put it in place. O_EXCL: never an
  // existing file, nor one that a link at this name points to.
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    copy = folder + "/." + name + ".quillmar-" + std::to_string(::getpid()) + "-" +
           std::to_string(g_copy_count.fetch_add(1)) + ".tmp";
    fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int code = errno;
    copy.clear();
    fail(Reason(code));
  }
  Fd file(fd);
  errno = 0;
  if (hivex_commit(hive.handle, copy.c_str(), 0) != 0) fail("hivex: " + Reason(errno));
  // hivex opened the copy by its name: it must still be the file made above, which is then
  // flushed through our descriptor.
  struct stat made = {}, now = {};
  if (::fstat(file.get(), &made) != 0 || ::lstat(copy.c_str(), &now) != 0 ||
      made.st_dev != now.st_dev || made.st_ino != now.st_ino)
    fail("its new copy " + copy + " was replaced while it was written");
  // The hive keeps its owner and permissions where the file system keeps any (an NTFS mount
  // may refuse both; the hive is whole without them).
  (void)::fchown(file.get(), old.st_uid, old.st_gid);
  (void)::fchmod(file.get(), old.st_mode & 07777);
  if (::fsync(file.get()) != 0) fail(Reason(errno));
  if (!file.Close()) fail(Reason(errno));
  // Read back: its base block, then its bins from first to last (not through hivex, which
  // would read and index the whole file again).
  if (auto problem = CheckHiveFile(copy, false)) fail("its new copy is wrong: " + problem->message);
  if (auto wrong = CheckHiveLayout(copy)) fail("its new copy is wrong: " + *wrong);
  DropCachedPages(copy);
  if (options_.before_replace) options_.before_replace(hive.path, copy);
  if (::rename(copy.c_str(), hive.path.c_str()) != 0) fail(Reason(errno));
  // The new name is on the disk once the folder is: done as well as the system allows.
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  hive.changed = false;
  // Its copy in memory goes, so that the next hive to change can take its place; it is read from
  // the new file from now on (checked above), where its keys keep their offsets.
  hivex_close(hive.handle);
  hive.handle = nullptr;
  int code = 0;
  std::string why;
  hive.reader = HiveReader::Open(hive.path, &code, &why);
}

}  // namespace qm::hive
