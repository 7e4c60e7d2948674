#include "policy/blockers.h"

#include <algorithm>
#include <functional>
#include <iterator>

#include "platform/text_util.h"
#include "policy/blocker_tables.h"
#include "policy/string_values.h"
#include "policy/verdict.h"

namespace qm {
namespace {

// A run list's switch is on when it is a DWORD other than 0, or of a type Explorer may read as
// one (the verdict "may disable"): only a DWORD 0 is surely off.
bool SwitchOn(const RegValue& v) { return VerdictOf(v) != Verdict::kClear; }

constexpr char kMachine[] = "HKEY_LOCAL_MACHINE";
constexpr char kUser[] = "HKEY_CURRENT_USER";

std::vector<int> AllFeatures() { return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}; }

bool SameNoCase(std::string_view a, std::string_view b) { return AsciiLower(a) == AsciiLower(b); }

// A program the run lists govern, by its file name.
const FeatureProgram* ProgramNamed(std::string_view file) {
  for (const FeatureProgram& p : FeaturePrograms())
    if (!p.debugger_only && SameNoCase(p.file, file)) return &p;
  return nullptr;
}

std::string DebuggerKey(const DebuggerView& view, const FeatureProgram& program) {
  return std::string(kMachine) + "\\" + view.key + "\\" + program.file;
}

std::string ExplorerKey(const char* root) { return std::string(root) + "\\" + kExplorerPolicyKey; }

std::string ClassKey(const char* root, const Association& a) {
  return std::string(root) + "\\" + kClassesKey + "\\" + a.key;
}

bool IsWindowsValue(const Association& a, const RegValue& v) {
  const std::optional<std::string> text = StringText(v);
  return text && (SameNoCase(*text, a.windows_value) ||
                  (a.also_windows != nullptr && SameNoCase(*text, a.also_windows)));
}

// Reads values and lists for FindBlockers; a failure becomes a kept entry with its error.
class Scan {
 public:
  Scan(RegistryAccess& registry, std::vector<Blocker>& out) : registry_(registry), out_(out) {}

  // nullopt when the value is not there or its read failed (then an entry says so).
  std::optional<RegValue> Read(const std::string& name, BlockerKind kind,
                               const std::vector<int>& features) {
    try {
      return registry_.ReadValue(name);
    } catch (const RegistryError& e) {
      Failed(name, kind, features, e);
      return std::nullopt;
    }
  }

  // The same by key and value name, for a name that may hold backslashes.
  std::optional<RegValue> ReadIn(const std::string& key, const std::string& value, BlockerKind kind,
                                 const std::vector<int>& features) {
    try {
      return registry_.ReadValueIn(key, value);
    } catch (const RegistryError& e) {
      Failed(FullValueName(key, value), kind, features, e);
      return std::nullopt;
    }
  }

  // The values directly in a key, each with its full name; empty when the listing failed.
  std::vector<std::pair<std::string, RegValue>> ReadAll(const std::string& key, BlockerKind kind,
                                                        const std::vector<int>& features) {
    std::vector<std::pair<std::string, RegValue>> values;
    for (const std::string& n : Names(key, kind, features))
      if (auto v = ReadIn(key, n, kind, features))
        values.push_back({FullValueName(key, n), std::move(*v)});
    return values;
  }

  // The names of a key's values; empty when the listing failed.
  std::vector<std::string> Names(const std::string& key, BlockerKind kind,
                                 const std::vector<int>& features) {
    try {
      return registry_.ValueNames(key);
    } catch (const RegistryError& e) {
      Failed(key, kind, features, e);
      return {};
    }
  }

  // The names of a key's subkeys; empty when the listing failed.
  std::vector<std::string> Subkeys(const std::string& key, BlockerKind kind,
                                   const std::vector<int>& features) {
    try {
      return registry_.SubkeyNames(key);
    } catch (const RegistryError& e) {
      Failed(key, kind, features, e);
      return {};
    }
  }

  // `name` is a full value name whose value's own name holds no backslash.
  Blocker& Add(BlockerKind kind, std::vector<int> features, const std::string& name, RegValue value,
               std::string detail, BlockerAction action) {
    const size_t last = name.rfind('\\');
    return AddIn(kind, std::move(features), name.substr(0, last), name.substr(last + 1),
                 std::move(value), std::move(detail), action);
  }

  Blocker& AddIn(BlockerKind kind, std::vector<int> features, std::string key,
                 std::string value_name, RegValue value, std::string detail, BlockerAction action) {
    Blocker b;
    b.kind = kind;
    b.features = std::move(features);
    b.name = FullValueName(key, value_name);
    b.key = std::move(key);
    b.value_name = std::move(value_name);
    b.value = std::move(value);
    b.detail = std::move(detail);
    b.action = action;
    out_.push_back(std::move(b));
    return out_.back();
  }

 private:
  void Failed(const std::string& name, BlockerKind kind, const std::vector<int>& features,
              const RegistryError& e) {
    Blocker b;
    b.kind = kind;
    b.features = features;
    b.name = name;
    b.error = e;
    out_.push_back(std::move(b));
  }

  RegistryAccess& registry_;
  std::vector<Blocker>& out_;
};

std::string TextOrEmpty(const RegValue& v) { return StringText(v).value_or(""); }

bool Has(const std::vector<int>& features, int feature) {
  return std::find(features.begin(), features.end(), feature) != features.end();
}

// True when a debugger filter's FilterFullPath is a full path Windows starts the program from.
bool IsProgramPath(std::string_view path, const std::string& windows,
                   const FeatureProgram& program) {
  std::vector<std::string> folders(std::begin(kProgramFolders), std::end(kProgramFolders));
  if (program.own_folder != nullptr) folders = {program.own_folder};
  for (const std::string& f : folders)
    if (SameNoCase(path, windows + (f.empty() ? "" : "\\" + f) + "\\" + program.file)) return true;
  return false;
}

using NamedValue = std::pair<std::string, RegValue>;

// The Debugger values of one view that Windows may start instead of the program: the plain
// one, then those of the filters whose path is the program's (while UseFilter is on).
std::vector<NamedValue> ViewDebuggers(Scan& scan, const std::string& key,
                                      const FeatureProgram& program,
                                      const std::function<const std::string&()>& windows) {
  const BlockerKind kind = BlockerKind::kDebugger;
  std::vector<NamedValue> found;
  const std::string plain = key + "\\" + kDebuggerValue;
  if (auto v = scan.Read(plain, kind, program.features)) found.push_back({plain, std::move(*v)});
  const std::optional<RegValue> use =
      scan.Read(key + "\\" + kUseFilterValue, kind, program.features);
  if (!use || !SwitchOn(*use)) return found;
  for (const std::string& sub : scan.Subkeys(key, kind, program.features)) {
    const std::string filter = key + "\\" + sub;
    const std::optional<RegValue> path =
        scan.Read(filter + "\\" + kFilterFullPathValue, kind, program.features);
    const std::optional<std::string> text = path ? StringText(*path) : std::nullopt;
    if (!text || !IsProgramPath(*text, windows(), program)) continue;
    const std::string name = filter + "\\" + kDebuggerValue;
    if (auto v = scan.Read(name, kind, program.features)) found.push_back({name, std::move(*v)});
  }
  return found;
}

void FindDebuggers(Scan& scan, RegistryAccess& registry, const std::vector<int>& features) {
  std::optional<std::string> windows;
  const auto windows_folder = [&]() -> const std::string& {
    if (!windows) windows = WindowsFolder(registry);
    return *windows;
  };
  for (const FeatureProgram& program : FeaturePrograms()) {
    if (!SharesFeature(program.features, features)) continue;
    std::string keys[2];
    std::vector<NamedValue> seen[2];
    for (int v = 0; v < 2; ++v) {
      keys[v] = DebuggerKey(kDebuggerViews[v], program);
      seen[v] = ViewDebuggers(scan, keys[v], program, windows_folder);
    }
    std::vector<bool> twinned(seen[1].size(), false);
    for (const auto& [name, value] : seen[0]) {
      Blocker& b = scan.Add(BlockerKind::kDebugger, program.features, name, value,
                            TextOrEmpty(value), BlockerAction::kDelete);
      // The same value at the same place of both views: possibly one key seen twice, so one
      // report.
      const std::string_view rest = std::string_view(name).substr(keys[0].size());
      for (size_t i = 0; i < seen[1].size(); ++i)
        if (!twinned[i] && seen[1][i].second == value &&
            SameNoCase(std::string_view(seen[1][i].first).substr(keys[1].size()), rest)) {
          b.twin = seen[1][i].first;
          twinned[i] = true;
          break;
        }
    }
    for (size_t i = 0; i < seen[1].size(); ++i)
      if (!twinned[i])
        scan.Add(BlockerKind::kDebugger, program.features, seen[1][i].first, seen[1][i].second,
                 TextOrEmpty(seen[1][i].second), BlockerAction::kDelete);
  }
}

// The features a RestrictRun list naming these programs blocks: those that need a program the
// list governs, none of which it names. Explorer (the Run box, Folder Options, the taskbar, the
// File menu) is running before any list applies.
std::vector<int> RestrictRunBlocks(const std::vector<std::string>& allowed) {
  std::vector<int> blocked;
  for (int feature : AllFeatures()) {
    bool governed = false, listed = false;
    for (const FeatureProgram& p : FeaturePrograms()) {
      if (p.shell || !Has(p.features, feature)) continue;
      governed = true;
      listed = listed || std::find(allowed.begin(), allowed.end(), p.file) != allowed.end();
    }
    if (governed && !listed) blocked.push_back(feature);
  }
  return blocked;
}

void FindRunLists(Scan& scan, const std::vector<int>& features) {
  // A switch under either root makes both roots' lists count: Explorer asks for its
  // restrictions under both, and nothing makes malware keep a switch beside its list.
  std::vector<NamedValue> switches[2];  // DisallowRun, RestrictRun
  const char* const names[2] = {kDisallowRun, kRestrictRun};
  const BlockerKind kinds[2] = {BlockerKind::kDisallowRun, BlockerKind::kRestrictRun};
  for (int s = 0; s < 2; ++s)
    for (const char* root : kRunListRoots) {
      const std::string name = ExplorerKey(root) + "\\" + names[s];
      std::optional<RegValue> v = scan.Read(name, kinds[s], features);
      if (v && SwitchOn(*v)) switches[s].push_back({name, std::move(*v)});
    }

  if (!switches[0].empty()) {
    for (const char* root : kRunListRoots)
      for (auto& [name, value] : scan.ReadAll(ExplorerKey(root) + "\\" + kDisallowRun,
                                              BlockerKind::kDisallowRun, features)) {
        // Explorer starts the programs a list governs but is itself started before any list
        // applies (by userinit): an entry naming it blocks none of the shell's features.
        const FeatureProgram* program = ProgramNamed(ListedProgram(value));
        if (program == nullptr || program->shell)
          scan.Add(BlockerKind::kDisallowRun, {}, name, value, TextOrEmpty(value),
                   BlockerAction::kKeep);
        else if (SharesFeature(program->features, features))
          scan.Add(BlockerKind::kDisallowRun, program->features, name, value, TextOrEmpty(value),
                   BlockerAction::kDelete);
      }
  }

  if (!switches[1].empty()) {
    std::vector<std::string> allowed;
    for (const char* root : kRunListRoots)
      for (const auto& [name, value] : scan.ReadAll(ExplorerKey(root) + "\\" + kRestrictRun,
                                                    BlockerKind::kRestrictRun, features))
        if (std::string program = ListedProgram(value); !program.empty())
          allowed.push_back(std::move(program));
    const std::vector<int> blocked = RestrictRunBlocks(allowed);
    std::string detail;
    for (const std::string& a : allowed) detail += (detail.empty() ? "" : ", ") + a;
    if (SharesFeature(blocked, features))
      for (auto& [name, value] : switches[1])
        scan.Add(BlockerKind::kRestrictRun, blocked, name, value, detail, BlockerAction::kDelete);
  }
}

std::string KeyOf(const std::string& name) { return name.substr(0, name.rfind('\\')); }

std::string UserClassesKey() { return std::string(kUser) + "\\" + kClassesKey; }

// True for a key strictly below the user's Software\Classes.
bool BelowUserClasses(const std::string& key) {
  const std::string top = UserClassesKey() + "\\";
  return key.size() > top.size() && SameNoCase(key.substr(0, top.size()), top);
}

bool OnlyName(const std::vector<std::string>& names, const std::string& name) {
  return names.size() == 1 && SameNoCase(names[0], name);
}

// The keys that deleting the value `name` leaves empty: see Blocker::emptied_keys. A listing
// that fails ends the walk: the fix deletes only what it finds empty then.
std::vector<std::string> KeysLeftEmpty(RegistryAccess& registry, const std::string& name) {
  std::vector<std::string> keys;
  std::string key = KeyOf(name);
  std::string value = name.substr(key.size() + 1), child;
  try {
    while (BelowUserClasses(key)) {
      const std::vector<std::string> values = registry.ValueNames(key);
      const std::vector<std::string> subkeys = registry.SubkeyNames(key);
      const bool left_empty = child.empty() ? OnlyName(values, value) && subkeys.empty()
                                            : values.empty() && OnlyName(subkeys, child);
      if (!left_empty) break;
      keys.insert(keys.begin(), key);
      child = key.substr(key.rfind('\\') + 1);
      key = KeyOf(key);
    }
  } catch (const RegistryError&) {
  }
  return keys;
}

void FindAssociations(Scan& scan, RegistryAccess& registry, const std::vector<int>& features,
                      bool all_associations) {
  for (const char* root : {kMachine, kUser}) {
    const bool machine = root == kMachine;
    const BlockerKind kind = machine ? BlockerKind::kAssociation : BlockerKind::kUserAssociation;
    for (const Association& a : Associations()) {
      const std::vector<int> blocked = a.starts_programs ? AllFeatures() : std::vector<int>{};
      const std::string name = ClassKey(root, a) + "\\";
      std::optional<RegValue> v = scan.Read(name, kind, blocked);
      if (!v || IsWindowsValue(a, *v)) continue;
      const std::string detail = TextOrEmpty(*v);
      const bool repair = all_associations || SharesFeature(blocked, features);
      const BlockerAction action = !repair   ? BlockerAction::kKeep
                                   : machine ? BlockerAction::kWriteWindowsValue
                                             : BlockerAction::kDelete;
      Blocker& b = scan.Add(kind, blocked, name, std::move(*v), detail, action);
      if (action == BlockerAction::kWriteWindowsValue)
        b.windows_value = StringValue(a.windows_value);
      if (action == BlockerAction::kDelete) b.emptied_keys = KeysLeftEmpty(registry, name);
    }
  }
}

std::string ExclusionKey(const char* key) { return std::string(kMachine) + "\\" + key; }

void FindExclusions(Scan& scan, bool remove) {
  const std::vector<int> group = {kDefenderGroup};
  for (const char* key : kExclusionKeys) {
    const std::string where = ExclusionKey(key);
    // The value's name is what is excluded: a path holds backslashes, so it is reached by key
    // and name.
    for (const std::string& excluded : scan.Names(where, BlockerKind::kExclusion, group))
      if (auto v = scan.ReadIn(where, excluded, BlockerKind::kExclusion, group))
        scan.AddIn(BlockerKind::kExclusion, group, where, excluded, std::move(*v), excluded,
                   remove ? BlockerAction::kDelete : BlockerAction::kKeep);
  }
}

// After a per-user override's value is gone: its key, then each above it up to Software\Classes,
// deleted while empty. A refusal is thrown with what it leaves behind.
void DeleteEmptiedKeys(RegistryAccess& registry, const std::string& value_name) {
  try {
    for (std::string key = KeyOf(value_name);
         BelowUserClasses(key) && registry.DeleteKeyIfEmpty(key); key = KeyOf(key)) {
    }
  } catch (const RegistryError& e) {
    throw RegistryError(e.value_name(), e.code(),
                        "The value was deleted, but its key " + e.value_name() +
                            " stays, empty, and hides the machine's: " + e.reason());
  }
}

// The program whose Image File Execution Options key this is, or whose key holds this one
// directly (a filter); nullptr for any other key.
const FeatureProgram* DebuggerProgram(std::string_view root_and_key) {
  for (const DebuggerView& view : kDebuggerViews)
    for (const FeatureProgram& program : FeaturePrograms()) {
      const std::string key = DebuggerKey(view, program);
      if (root_and_key.size() < key.size() || !SameNoCase(root_and_key.substr(0, key.size()), key))
        continue;
      const std::string_view rest = root_and_key.substr(key.size());
      if (rest.empty() ||
          (rest.size() > 1 && rest[0] == '\\' && rest.find('\\', 1) == std::string_view::npos))
        return &program;
    }
  return nullptr;
}

}  // namespace

std::string WindowsFolder(RegistryAccess& registry) {
  std::optional<std::string> text;
  try {
    if (auto v = registry.ReadValue(std::string(kMachine) + "\\" + kWindowsFolderKey + "\\" +
                                    kWindowsFolderValue))
      text = StringText(*v);
  } catch (const RegistryError&) {
    // Unreadable: the usual folder is the best guess for matching a filter's path.
  }
  std::string folder = text && !text->empty() ? *text : kDefaultWindowsFolder;
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return folder;
}

bool SharesFeature(const std::vector<int>& a, const std::vector<int>& b) {
  return std::any_of(a.begin(), a.end(),
                     [&](int f) { return std::find(b.begin(), b.end(), f) != b.end(); });
}

std::string ListedProgram(const RegValue& entry) {
  const std::optional<std::string> text = StringText(entry);
  if (!text) return {};
  std::string_view t = *text;
  const size_t slash = t.find_last_of("\\/");
  if (slash != std::string_view::npos) t.remove_prefix(slash + 1);
  while (!t.empty() && (t.front() == ' ' || t.front() == '"')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '"')) t.remove_suffix(1);
  return AsciiLower(t);
}

std::vector<Blocker> FindBlockers(RegistryAccess& registry, const std::vector<int>& features,
                                  bool all_associations, bool exclusions) {
  std::vector<Blocker> out;
  Scan scan(registry, out);
  if (!features.empty()) {
    FindDebuggers(scan, registry, features);
    FindRunLists(scan, features);
  }
  if (!features.empty() || all_associations)
    FindAssociations(scan, registry, features, all_associations);
  if (exclusions || Has(features, kDefenderGroup)) FindExclusions(scan, exclusions);
  return out;
}

std::vector<const Blocker*> BlockersBack(RegistryAccess& registry,
                                         const std::vector<const Blocker*>& cleared) {
  // Judged as status judges them: every feature, so that a place cleared for one feature
  // counts for whatever it blocks now.
  std::vector<std::string> blocking;
  for (const Blocker& b : FindBlockers(registry, EveryFeatureAndGroup(), false, true)) {
    if (!b.blocks()) continue;
    blocking.push_back(AsciiLower(b.name));
    if (!b.twin.empty()) blocking.push_back(AsciiLower(b.twin));
  }
  const auto blocks = [&](const std::string& name) {
    return !name.empty() &&
           std::find(blocking.begin(), blocking.end(), AsciiLower(name)) != blocking.end();
  };
  std::vector<const Blocker*> back;
  for (const Blocker* b : cleared)
    if (blocks(b->name) || blocks(b->twin)) back.push_back(b);
  return back;
}

std::vector<BlockerOutcome> ApplyBlockerFix(RegistryAccess& registry,
                                            const std::vector<Blocker>& blockers) {
  std::vector<BlockerOutcome> outcomes;
  for (const Blocker& b : blockers) {
    if (!b.planned()) continue;
    try {
      if (b.action == BlockerAction::kWriteWindowsValue) {
        registry.WriteValueIn(b.key, b.value_name, *b.windows_value);
      } else {
        registry.DeleteValueIn(b.key, b.value_name);
        // Gone from the twin too when the views are one key; else it is a copy of its own.
        if (!b.twin.empty() && registry.ReadValue(b.twin)) registry.DeleteValue(b.twin);
      }
      if (b.kind == BlockerKind::kUserAssociation) DeleteEmptiedKeys(registry, b.name);
      outcomes.push_back({&b, Outcome::kCleared, {}});
    } catch (const RegistryError& e) {
      const ValueOutcome refused = Refused(nullptr, e);
      outcomes.push_back({&b, refused.outcome, refused.reason});
    }
  }
  return outcomes;
}

std::vector<RegFileEntry> BlockerBackupEntries(const std::vector<Blocker>& blockers) {
  std::vector<RegFileEntry> entries;
  auto add = [&](const std::string& full_name, const RegValue& value) {
    const size_t last = full_name.rfind('\\');
    entries.push_back({full_name.substr(0, last), full_name.substr(last + 1), value});
  };
  for (const Blocker& b : blockers) {
    if (!b.planned() || !b.value) continue;
    for (const std::string& key : b.emptied_keys)
      if (!SameNoCase(key, b.key)) entries.push_back({key, {}, {}, true});
    entries.push_back({b.key, b.value_name, *b.value});
    if (!b.twin.empty()) add(b.twin, *b.value);
  }
  return entries;
}

std::optional<BlockerKind> BlockerLocationKind(std::string_view root_and_key,
                                               std::string_view value) {
  for (const char* root : kRunListRoots) {
    const std::string explorer = ExplorerKey(root);
    if (SameNoCase(root_and_key, explorer + "\\" + kDisallowRun)) return BlockerKind::kDisallowRun;
    if (SameNoCase(root_and_key, explorer) && SameNoCase(value, kRestrictRun))
      return BlockerKind::kRestrictRun;
  }
  if (SameNoCase(value, kDebuggerValue) && DebuggerProgram(root_and_key) != nullptr)
    return BlockerKind::kDebugger;
  for (const char* key : kExclusionKeys)
    if (SameNoCase(root_and_key, ExclusionKey(key))) return BlockerKind::kExclusion;
  if (value.empty())
    for (const Association& a : Associations()) {
      if (SameNoCase(root_and_key, ClassKey(kMachine, a))) return BlockerKind::kAssociation;
      if (SameNoCase(root_and_key, ClassKey(kUser, a))) return BlockerKind::kUserAssociation;
    }
  return std::nullopt;
}

std::vector<int> FeaturesBlockedBySetting(std::string_view root_and_key, std::string_view value,
                                          const RegValue& data) {
  const std::optional<BlockerKind> kind = BlockerLocationKind(root_and_key, value);
  if (!kind) return {};
  switch (*kind) {
    case BlockerKind::kDebugger:
      return DebuggerProgram(root_and_key)->features;
    case BlockerKind::kDisallowRun: {
      const FeatureProgram* program = ProgramNamed(ListedProgram(data));
      return program != nullptr && !program->shell ? program->features : std::vector<int>{};
    }
    case BlockerKind::kRestrictRun:
      return SwitchOn(data) ? RestrictRunBlocks({}) : std::vector<int>{};
    case BlockerKind::kAssociation:
    case BlockerKind::kUserAssociation:
      for (const Association& a : Associations()) {
        const char* root = *kind == BlockerKind::kAssociation ? kMachine : kUser;
        if (SameNoCase(root_and_key, ClassKey(root, a)))
          return IsWindowsValue(a, data) || !a.starts_programs ? std::vector<int>{} : AllFeatures();
      }
      break;
    case BlockerKind::kExclusion:
      // Listed, never judged as blocking by its place alone.
      break;
  }
  return {};
}

}  // namespace qm
