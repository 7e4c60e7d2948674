// Where Windows reads each of the twelve features' disabling policies: the window's nineteen
// values, plus the machine-wide copies and the keys Windows really reads that the window's table
// misses. One table, in feature order; within a feature the window's values come first, in the
// window's order.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct PolicyFeature {
  int number;              // 1 to 12, the window's option order
  const char* short_name;  // as typed on the command line
  const char* english;     // plain feature names
  const char* spanish;
};

struct PolicyLocation {
  int feature;        // 1 to 12
  std::string root;   // "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE"
  std::string key;    // path below the root
  std::string value;  // value name
  int window_step;    // 1 to 19 when the window clears this value, else 0
  // A user's preference the window clears, not a restriction: never counted as disabling.
  bool preference = false;

  std::string FullName() const { return root + "\\" + key + "\\" + value; }
  bool in_window() const { return window_step != 0; }
};

// The window's twelve features, numbered from 1.
constexpr int kFeatureCount = 12;
extern const PolicyFeature kPolicyFeatures[kFeatureCount];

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

// A feature from its number ("1" to "12") or short name (any case); 0 when it is neither.
int ParseFeature(std::string_view word);

}  // namespace qm
