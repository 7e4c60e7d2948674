// Finding and removing what keeps a feature blocked besides its policy values: a debugger set
// for the feature's program, the program on Explorer's DisallowRun list or missing from its
// RestrictRun list, a broken association for starting programs; with the backup of what a fix
// changes and the check that lets undo write back only these places.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "policy/fix.h"
#include "policy/reg_file.h"

namespace qm {

enum class BlockerKind {
  kDebugger,         // Image File Execution Options\<program>\Debugger, either view
  kDisallowRun,      // an entry of a DisallowRun list
  kRestrictRun,      // the RestrictRun switch, with features whose program is not listed
  kAssociation,      // HKEY_LOCAL_MACHINE\Software\Classes: not Windows' own value
  kUserAssociation,  // HKEY_CURRENT_USER\Software\Classes: a per-user override of the same
  kExclusion,        // a value in one of Windows Security's exclusion keys
};

enum class BlockerAction {
  kDelete,             // delete the value (for a debugger that both views show: see `twin`)
  kWriteWindowsValue,  // write `windows_value` over it
  kKeep,               // reported, left alone: a list entry naming none of our programs, an
                       // association that blocks nothing, or a value whose read failed
};

struct Blocker {
  BlockerKind kind = BlockerKind::kDebugger;
  std::vector<int> features;  // the features it blocks, ascending; empty when kept
  std::string name;           // full value name; a default value's ends in a backslash
  // Its key ("ROOT\key\path") and its name in it ("" for the default value): how the value is
  // reached, read and backed up. `name` is these two joined, for people; it is never split,
  // since a value's name may hold backslashes (an exclusion's is the path it excludes).
  std::string key;
  std::string value_name;
  std::optional<RegValue> value;  // what it holds; nullopt only when the read failed
  // For a person, not a sentence: the debugger's command line, the listed program as written,
  // the programs a RestrictRun list allows ("a.exe, b.exe"), the association's current text.
  // Empty when the value is not a string.
  std::string detail;
  BlockerAction action = BlockerAction::kKeep;
  std::optional<RegValue> windows_value;  // what kWriteWindowsValue writes
  // A debugger that both views show with the same value is reported once, here for the 64-bit
  // view; `twin` names the 32-bit view's copy. They may be one key seen twice (Windows and
  // Wine link them) or two equal copies: the fix deletes this one, reads the twin again and
  // deletes it only when it is still there.
  std::string twin;
  std::optional<RegistryError> error;  // the read (or a list's listing) failed; `name` is the
                                       // value, or the list key for a listing
  // A per-user override that is deleted: the keys that nothing else is in, so that deleting the
  // value leaves them empty: its own key and those above it, up to Software\Classes (not
  // included), outermost first. The fix deletes them too, since an empty per-user key hides
  // the machine's whole key in the merged HKEY_CLASSES_ROOT.
  std::vector<std::string> emptied_keys;
  bool planned() const { return action != BlockerAction::kKeep; }
  // Keeps a feature from starting (what `status` counts): a change with features to repair.
  bool blocks() const { return planned() && !features.empty(); }
};

// Reads what blocks any of these features (numbers 1 to 12, any order; none: the associations
// alone, when `all_associations`), in this order:
// debuggers by program (64-bit view, then 32-bit; each view's plain Debugger, then those of
// its filters), run lists (HKEY_CURRENT_USER, then HKEY_LOCAL_MACHINE; DisallowRun entries,
// then RestrictRun), associations (machine, then per-user; table order). Failed reads are kept
// as entries with `error`, never thrown.
//  - A debugger of a listed program, any value, is deleted: the plain one, and one in a subkey
//    whose FilterFullPath is the program's full path (in the Windows folder, System32, SysWOW64
//    or its own folder; the Windows folder as the registry records it) while the program's key
//    has a UseFilter that is on (not a DWORD 0).
//  - DisallowRun and RestrictRun count while their DWORD switch is on (not 0) under either
//    root; then both roots' lists count. A DisallowRun entry naming one of our programs (file
//    name only, any case, any folder) is deleted; one naming another program is reported and
//    kept. A RestrictRun switch blocks every feature that needs a program it governs (all but
//    Explorer's) and none of whose such programs either list names; the switch is reported,
//    and deleted, only when it blocks one of `features` (the lists are kept).
//  - An association whose default value is there and is not Windows' own (any letter case;
//    REG_SZ or REG_EXPAND_SZ): for a row that starts programs it blocks every feature and is
//    repaired whenever a feature is asked for; for the others (scripts, .reg files) it blocks
//    nothing, reported with no features and kept unless `all_associations`. A repair writes
//    Windows' value for the machine's and deletes a per-user override (with `emptied_keys`). A
//    value that is not there is left alone.
//  - Windows Security's exclusions (with the defender group, or `exclusions`), after the
//    associations: every value of the keys, its name (a path, an extension, a process; a path
//    holds backslashes) in `detail`; deleted only when `exclusions`, else reported and kept.
// The sign-in screen's programs count only for their debuggers.
std::vector<Blocker> FindBlockers(RegistryAccess& registry, const std::vector<int>& features,
                                  bool all_associations = false, bool exclusions = false);

// The blockers of `cleared` (changes a fix made) whose place, or twin, blocks a feature again
// now, judged as `status` judges it (FindBlockers of every feature): a debugger or a DisallowRun
// entry of ours written back while its switch is on, the RestrictRun switch on again, an
// association that starts programs changed again. A place written back with data that blocks
// nothing (a DWORD 0 switch, Windows' own value, a script association) does not count.
std::vector<const Blocker*> BlockersBack(RegistryAccess& registry,
                                         const std::vector<const Blocker*>& cleared);

// One planned change done.
struct BlockerOutcome {
  const Blocker* blocker = nullptr;  // into the vector given to ApplyBlockerFix
  // kCleared when the change was made (the value deleted, or Windows' value written);
  // kNeedsAdmin or kFailed, with the system's reason, when a call was refused.
  Outcome outcome = Outcome::kFailed;
  std::string reason;
};

// Makes each planned change, in order; a refused one is that blocker's outcome and the next
// is made all the same. Entries that are kept get no outcome. After a per-user override's value
// is deleted, its key and the keys above it up to Software\Classes are deleted while they are
// empty; one that cannot be deleted makes the outcome a failure (the value is gone, but the
// empty key still hides the machine's).
std::vector<BlockerOutcome> ApplyBlockerFix(RegistryAccess& registry,
                                            const std::vector<Blocker>& blockers);

// The backup of what the planned changes will change: each planned blocker's value as read,
// and for a debugger with a twin the twin's too (when the views are linked, undo writes the
// same value twice into one key). Default values have an empty value name. A per-user
// override's emptied keys above its own come first, each as a key with no value (key_only):
// the registry editor makes such a key on import, and undo, which writes the value beneath
// them, makes them again with it.
std::vector<RegFileEntry> BlockerBackupEntries(const std::vector<Blocker>& blockers);

// Which kind of place this value ("ROOT\key\path", value name; letters in any case) is, so
// undo can refuse anything else; nullopt when it is none:
//  - kDebugger: the Debugger value of a listed program's key or of a subkey of it (a filter),
//    either view;
//  - kDisallowRun: any value directly in a DisallowRun list key, either root;
//  - kRestrictRun: the RestrictRun switch, either root;
//  - kAssociation / kUserAssociation: the default value (empty name) of an association key;
//  - kExclusion: any value directly in an exclusion key.
std::optional<BlockerKind> BlockerLocationKind(std::string_view root_and_key,
                                               std::string_view value);

// The features that setting this place to `data` would block, judged without the rest of the
// registry (as for an entry of a Group Policy file): a debugger of one of our programs, any
// data (a filter's too, its path taken as matching): its program's features; a DisallowRun entry
// naming one of our programs (its switch taken as on): that program's features; a RestrictRun
// switch that is on (its lists unknown): every feature that needs a program it governs; an
// association that starts programs, other than Windows' own: every feature. Empty when the
// setting blocks nothing, or the place is none of BlockerLocationKind's.
std::vector<int> FeaturesBlockedBySetting(std::string_view root_and_key, std::string_view value,
                                          const RegValue& data);

// The Windows folder as the registry records it ("C:\\Windows", without a closing backslash);
// the usual folder when it cannot be read.
std::string WindowsFolder(RegistryAccess& registry);

// True when the two sets of feature numbers share one.
bool SharesFeature(const std::vector<int>& a, const std::vector<int>& b);

// The program a list entry names: its text's file name (after the last \ or /, blanks and
// quotes around it dropped), lower case; empty when the value is not a string.
std::string ListedProgram(const RegValue& entry);

}  // namespace qm
