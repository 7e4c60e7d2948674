// WaitWhileBusy on the scripted pump and fake clock: each event pass moves time 100 ms on, so
// a full 2-second wait is 20 passes.
#include "theme/guard.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/memory/memory_runtime.h"

namespace qm {
namespace {

TEST(WaitWhileBusy, PassesAndWaitLength) {
  struct Case {
    const char* name;
    Bool16 sub, general;  // flags on entry
    Bool16 for_general;
    int32_t seconds;
    uint32_t start;         // clock on entry
    int set_sub_on_pass;    // 0: never; else the pass on which an event sets SubBusy
    int clear_sub_on_pass;  // 0: never; else the pass on which an event clears SubBusy
    int passes;
  };
  const Case cases[] = {
      {"flag clear: one pass", kFalse, kFalse, kFalse, 2, 0, 0, 0, 1},
      {"flag set: the full 2 seconds", kTrue, kFalse, kFalse, 2, 0, 0, 0, 20},
      {"Seconds 0 with the flag set: one pass", kTrue, kFalse, kFalse, 0, 0, 0, 0, 1},
      {"a flag holding 1 counts as clear", 1, kFalse, kFalse, 2, 0, 0, 0, 1},
      {"ForGeneral waits on GeneralBusy", kFalse, kTrue, kTrue, 2, 0, 0, 0, 20},
      {"any non-zero ForGeneral means GeneralBusy", kFalse, kTrue, 1, 2, 0, 0, 0, 20},
      {"ForGeneral false ignores GeneralBusy", kFalse, kTrue, kFalse, 2, 0, 0, 0, 1},
      {"cleared by an event during the wait", kTrue, kFalse, kFalse, 2, 0, 0, 3, 3},
      // The flag is looked at only after the first event pass.
      {"cleared by the first pass", kTrue, kFalse, kFalse, 2, 0, 0, 1, 1},
      {"set by the first pass", kFalse, kFalse, kFalse, 2, 0, 1, 0, 20},
      {"across 2^31 ms", kTrue, kFalse, kFalse, 2, 0x7FFFFF00u, 0, 0, 20},
      {"across the wrap at 2^32 ms", kTrue, kFalse, kFalse, 2, 0xFFFFFF00u, 0, 0, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mem::TestRuntime rt;
    SubBusy = c.sub;
    GeneralBusy = c.general;
    rt.clock.now = c.start;
    int pass = 0;
    rt.pump.on_pass = [&] {
      ++pass;
      rt.clock.now += 100;
      if (pass == c.set_sub_on_pass) SubBusy = kTrue;
      if (pass == c.clear_sub_on_pass) SubBusy = kFalse;
    };
    WaitWhileBusy(c.seconds, c.for_general, "test");
    EXPECT_EQ(rt.pump.passes(), c.passes);
    SubBusy = kFalse;
    GeneralBusy = kFalse;
  }
}

}  // namespace
}  // namespace qm
