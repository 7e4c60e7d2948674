// Where Windows reads each of the twelve features' disabling policies: the window's nineteen
// values, plus the machine-wide copies and the keys Windows really reads that the window's table
// misses; then the rest of a lock-down (the groups 13 to 18: the shell, UAC, Windows Security,
// the firewall, the sign-in screen, the desktop), which the window never touches. One table, in
// feature order; within a feature the window's values come first, in the window's order.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct PolicyFeature {
  int number;              // 1 to 12, the window's option order; 13 to 18 the groups
  const char* short_name;  // as typed on the command line
  const char* english;     // plain feature names
  const char* spanish;
  // A group an administrator sets by policy on a managed PC (domain, device management): there
  // it is changed only when named.
  bool administered = false;
};

// How a value's data is judged.
enum class VerdictRule {
  kNonZeroDword,  // a DWORD other than 0 disables (the policies' switches)
  kZeroDword,     // a DWORD 0 disables: a protection Windows keeps on (EnableLUA = 1)
  kAnyValue,      // being there at all disables: Windows has no such value
  kWindowsText,   // a string other than Windows' own (`windows_text`, letters in any case)
};

// What must happen before a change takes effect.
enum class TakesEffect { kAtOnce, kSignOut, kRestart };

struct PolicyLocation {
  int feature;        // 1 to 12
  std::string root;   // "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE"
  std::string key;    // path below the root
  std::string value;  // value name
  int window_step;    // 1 to 19 when the window clears this value, else 0
  // A user's preference the window clears, not a restriction: never counted as disabling.
  bool preference = false;
  VerdictRule rule = VerdictRule::kNonZeroDword;
  // Windows' own value, written back by a fix instead of deleting (nullptr: deleted). A DWORD's
  // is its number in decimal; "<System32>" stands for the Windows folder's System32.
  const char* windows_text = nullptr;
  uint32_t windows_type = 0;
  TakesEffect takes_effect = TakesEffect::kAtOnce;

  std::string FullName() const { return root + "\\" + key + "\\" + value; }
  bool in_window() const { return window_step != 0; }
  bool in_group() const { return feature > 12; }
};

// The window's twelve features, numbered from 1, then the groups up to kLastFeature.
constexpr int kFeatureCount = 12;
constexpr int kLastFeature = 18;
extern const PolicyFeature kPolicyFeatures[kLastFeature];
// 1 to kLastFeature.
std::vector<int> EveryFeatureAndGroup();

// Every known location, in the order above.
const std::vector<PolicyLocation>& PolicyLocations();
// The same, as pointers into that table.
std::vector<const PolicyLocation*> AllLocations();

// True when the key lies in one of the trees Group Policy writes (Software\Policies and
// Software\Microsoft\Windows\CurrentVersion\Policies), so a domain's policy may write the value
// back at its next refresh.
bool UnderPolicyTree(std::string_view key);

// The known location of this value in this key ("ROOT\key\path"), letters compared without
// regard to case; nullptr for a value outside the table.
const PolicyLocation* FindLocation(std::string_view root_and_key, std::string_view value);

// A feature or group from its number ("1" to "18") or short name (any case); 0 when it is
// neither.
int ParseFeature(std::string_view word);

}  // namespace qm
