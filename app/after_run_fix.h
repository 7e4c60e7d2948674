// Fixing what the after-run check found, as quillmar-cli's fix does it: a backup of every value
// and file to change first (a .reg in the person's Documents that `quillmar-cli undo` puts back,
// with copies of the Group Policy files beside it), then the files, the values and the blockers;
// and the verdict per feature once the check has been made again.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/after_run.h"
#include "platform/std_files.h"

namespace qm {

// What a fix needs from the machine.
struct RepairPlace {
  std::string documents;  // the person's Documents folder; empty when unknown
  std::string timestamp;  // local time "YYYYMMDD-HHMMSS", names the backup
  std::function<NewFileResult(const std::string& path, const std::vector<uint8_t>& bytes,
                              std::string* error)>
      write_new_file;
  // Replaces a Group Policy file, keeping what Windows keeps about it besides its bytes.
  std::function<bool(const std::string& path, const std::vector<uint8_t>& bytes,
                     std::string* error)>
      replace_file;
  // The name a backup gives a value or key of the person's registry ("HKEY_CURRENT_USER\..." as
  // it is when the person runs the fix; "HKEY_USERS\<SID>\..." when an administrator does).
  std::function<std::string(const std::string& name)> backup_name;
  // The language of the reasons the fix gives itself (a value it leaves as it is).
  Language language = Language::kEnglish;
};

struct RepairDone {
  bool changed = false;      // false: nothing was changed, since the backup could not be made
  std::string backup_error;  // why, when it could not
  std::string backup_path;   // the .reg written
  std::map<int, std::string> failed;  // feature -> the system's reason of a refused change
};

// Backs up and changes everything `check` lists in `person` and in `files` (as read for it). A
// value that quillmar-cli undo could not put back (policy/undo.h: Undoable) is left as it is,
// neither backed up nor changed, and fails its feature with a reason that names it, as
// quillmar-cli fix leaves it.
RepairDone Repair(RegistryAccess& person, const AfterRunCheck& check,
                  const std::vector<PolicyFileRead>& files, const RepairPlace& place);

enum class FeatureState { kOpenAgain, kFailed, kCameBack };

struct FeatureResult {
  int feature = 0;
  FeatureState state = FeatureState::kOpenAgain;
  // kFailed: the reason; kCameBack: the Group Policy file that writes it, when one does (empty
  // when the writer is unknown: a program, or the domain's Group Policy).
  std::string why;
};

// The verdict on each feature of `fixed`, from the refusals of the fix and the check made again
// after it: refused is failed; anything left now came back; nothing left is open again.
std::vector<FeatureResult> JudgeRepair(const std::vector<int>& fixed,
                                       const std::map<int, std::string>& failed,
                                       const AfterRunCheck& again);

// One line per feature of the result, in the window's language.
std::string FeatureResultText(const FeatureResult& r, Language language);

}  // namespace qm
