// The window's table: the nineteen policy values its recovery clears, each with the option
// (1 to 12) it belongs to, in the order the window clears them. The console tool's known
// locations start from this table.
#pragma once
#include <array>

namespace qm {

struct PolicyValue {
  int option;        // 1-based option number
  const char* name;  // full value name handed to the registry, letter case as written
};

// The nineteen policy values, in the order the window clears them.
extern const std::array<PolicyValue, 19> kPolicyValues;

}  // namespace qm
