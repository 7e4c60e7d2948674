#include "theme/guard.h"

#include "platform/runtime.h"

namespace qm {

Bool16 GeneralBusy = kFalse;
Bool16 SubBusy = kFalse;

void WaitWhileBusy(int32_t Seconds, Bool16 ForGeneral, std::string_view /*Caller*/) {
  Clock* clock = Rt().clock;
  const uint32_t start = clock ? clock->Milliseconds() : 0;
  // A negative wait behaves like none: one event pass and back.
  const uint64_t allowed = Seconds > 0 ? static_cast<uint64_t>(Seconds) * 1000u : 0;
  for (;;) {
    DoEvents();
    // Unsigned difference: the clock's wrap-around neither lengthens nor cuts the wait.
    const uint32_t elapsed = clock ? clock->Milliseconds() - start : UINT32_MAX;
    if (elapsed >= allowed) return;
    if (!IsSet(ForGeneral != 0 ? GeneralBusy : SubBusy)) return;
  }
}

}  // namespace qm
