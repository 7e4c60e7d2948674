// The local Group Policy files as quillmar-cli meets them: each file read into its state (its
// entries, or why it could not be read), and its entries and problems shown as text and JSON.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/output.h"
#include "policy/local_policy.h"
#include "policy/pol_cleanup.h"
#include "policy/registry_pol.h"

namespace qm {

struct PolicyFileState {
  LocalPolicyFile which;
  std::string path;
  bool exists = false;
  std::vector<uint8_t> bytes;                    // as read
  std::optional<std::vector<PolEntry>> entries;  // nullopt: unreadable or damaged
  std::optional<PolError> damage;                // what is damaged, and where
  std::string error;                             // unreadable or damaged, for a person
  // What a fix does with it.
  PolCleanup cleanup;
  std::string copy;          // where the original was copied (fix), or is read from (undo)
  std::string outcome;       // "cleared", "would_clear", "kept", "failed", "restored", ...
  std::string outcome_text;  // the same for a person
  bool failed = false;
  // The same file as one read for an earlier user of the run (the file for administrators, or
  // for everyone else, applies to several): its entries are reported for this user too, and
  // the file is copied, changed and restored once, where it was read first.
  bool duplicate = false;
  bool came_back = false;  // fix: cleaned, and holding entries that disable again
  bool planned() const { return !cleanup.removed.empty(); }
};

// Reads the file where `env` puts it. A missing file is `exists` false and nothing else: most
// PCs have none.
PolicyFileState ReadPolicyFile(const CliEnvironment& env, const CliTexts& t,
                               const LocalPolicyFile& which);

// What is damaged and at which byte, in the chosen language.
std::string PolDamageText(const PolError& e, const CliTexts& t);

// The file's path for a person, with whom it is for when that is a group ("... (for every
// administrator)").
std::string PolFileLabel(const PolicyFileState& f, const CliTexts& t);

// "HKLM\key\value" or "HKCU\key\value" of an entry of this file (markers as written).
std::string PolEntryName(const PolicyFileState& f, const PolEntry& e);

// The file as JSON: file, which, applies_to ("machine", "every_user", "administrators",
// "non_administrators", "user"), exists, error, problem ("bad_header", "truncated",
// "size_past_end", "missing_separator", "unreadable" or null), offset (or null).
Json PolFileJson(const PolicyFileState& f);
// One entry as JSON: file, which, applies_to, root, key, value, type, data, hex, offset, features.
Json PolEntryJson(const PolicyFileState& f, const PolEntry& e, const std::vector<int>& features);

}  // namespace qm
