// The recovery action: for every ticked feature, in a fixed order, each policy value behind it
// is written as the string "0" (creating missing keys) and deleted at once, so that afterwards
// the value no longer exists and Windows stops applying the restriction.
#pragma once
#include <array>
#include <functional>
#include <memory>

#include "platform/registry.h"
#include "policy/values.h"

namespace qm {

// A check box's value: only exactly kChecked counts as ticked.
enum CheckValue : int { kUnchecked = 0, kChecked = 1, kGrayed = 2 };

struct RecoveryOption {
  const char* control;  // the check box's name
  int left, top;        // twips
  int width, height;    // twips
  const char* spanish;  // caption texts, exactly as the window shows them
  const char* english;
};

// The twelve options, in the order the action visits them.
extern const std::array<RecoveryOption, 12> kRecoveryOptions;

using RegistryOpener = std::function<std::unique_ptr<RegistryAccess>()>;
// The value of check box `index` (0-based option index), read when its option's turn comes.
using CheckReader = std::function<int(int index)>;

// Runs the action. Registry access is opened first (also when nothing is ticked) and released
// last. The first failing call ends the run there and its RegistryError propagates: values
// cleared before it stay cleared, nothing after it is visited. On a normal return the caller
// shows the restart notice.
void RunRecovery(const RegistryOpener& open, const CheckReader& check);

}  // namespace qm
