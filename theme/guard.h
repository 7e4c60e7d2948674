// The re-entrance guard and the two busy flags.
//
// Everything runs on one GUI thread, but a few procedures let pending window events run while
// they work, so a paint, resize or mouse handler can start in the middle of another drawing or
// theme load further down the same stack. GeneralBusy marks a theme load, SubBusy a button
// drawing or re-skin; WaitWhileBusy makes an entering procedure wait for a bounded time, with
// events flowing, while the flag it cares about is set. It delays; it never refuses.
#pragma once
#include <cstdint>
#include <string_view>

namespace qm {

// 16-bit booleans as the control's interface has them: True is -1, False is 0.
using Bool16 = int16_t;
constexpr Bool16 kTrue = -1;
constexpr Bool16 kFalse = 0;

// A flag counts as set only when it holds exactly True.
constexpr bool IsSet(Bool16 flag) { return flag == kTrue; }

// The load-busy flag, owned by LoadThemeFile.
extern Bool16 GeneralBusy;
// The drawing-busy flag, owned by Draw, SetSkin and ResizenSave (and set by the pixel-wise
// stretch, which leaves the clearing to whoever started the drawing).
extern Bool16 SubBusy;

// Processes pending events once, then returns as soon as `Seconds` x 1000 ms have passed or
// the chosen flag (GeneralBusy when ForGeneral is non-zero, else SubBusy) is not set; in
// between it keeps processing events. `Caller` names the calling procedure for debugging and
// has no effect on the wait.
void WaitWhileBusy(int32_t Seconds, Bool16 ForGeneral, std::string_view Caller);

}  // namespace qm
