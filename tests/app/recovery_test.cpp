#include "app/recovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory/recording_registry.h"

namespace qm {
namespace {

using mem::RecordingRegistry;
using mem::RegistryLog;

struct RecoveryRun {
  RegistryLog log;
  std::vector<int> reads;  // option indexes in the order the boxes were read

  // Runs the action over twelve boxes; rethrows what the action throws.
  void Go(const std::vector<int>& boxes) {
    RunRecovery([this] { return std::make_unique<RecordingRegistry>(log); },
                [&](int i) {
                  reads.push_back(i);
                  return boxes.at(i);
                });
  }
};

std::vector<std::string> ExpectedCalls(int first_step, int last_step) {
  std::vector<std::string> calls;
  for (int s = first_step; s <= last_step; ++s) {
    calls.push_back(std::string("write ") + kPolicyValues[s - 1].name + "=0");
    calls.push_back(std::string("delete ") + kPolicyValues[s - 1].name);
  }
  return calls;
}

std::vector<std::string> Framed(std::vector<std::string> calls) {
  calls.insert(calls.begin(), "open");
  calls.push_back("close");
  return calls;
}

TEST(Recovery, EveryBoxTickedWritesAndDeletesAllNineteenInTableOrder) {
  RecoveryRun run;
  run.Go(std::vector<int>(12, kChecked));
  EXPECT_EQ(run.log.calls, Framed(ExpectedCalls(1, 19)));
  EXPECT_EQ(run.log.calls.size(), 38u + 2u);
  EXPECT_TRUE(run.log.values.empty());
  EXPECT_EQ(run.reads, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST(Recovery, ValueTableHasTheExactNamesAndCase) {
  EXPECT_STREQ(kPolicyValues[11].name,
               "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
               "TaskbarSizeMove");
  EXPECT_STREQ(kPolicyValues[15].name,
               "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\"
               "SystemRestore\\DisableSR");
  EXPECT_STREQ(kPolicyValues[16].name,
               "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\"
               "Uninstall\\NoAddRemovePrograms");
  EXPECT_STREQ(kPolicyValues[17].name,
               "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\"
               "SystemRestore\\NoWindowsUpdate");
  // Options own consecutive steps, 1 to 12 in order.
  int last = 0;
  for (const PolicyValue& v : kPolicyValues) {
    EXPECT_GE(v.option, last);
    last = v.option;
  }
}

TEST(Recovery, OnlyTickedOptionsAreVisited) {
  struct Case {
    const char* what;
    std::vector<int> boxes;
    std::vector<std::string> calls;
  };
  std::vector<int> only_taskbar(12, kUnchecked);
  only_taskbar[4] = kChecked;
  std::vector<int> grayed(12, kGrayed);
  std::vector<int> first_and_last(12, kUnchecked);
  first_and_last[0] = first_and_last[11] = kChecked;
  std::vector<std::string> ends = ExpectedCalls(1, 1);
  for (auto& c : ExpectedCalls(19, 19)) ends.push_back(c);
  const Case cases[] = {
      {"only the taskbar: steps 5 to 12", only_taskbar, Framed(ExpectedCalls(5, 12))},
      {"nothing ticked: access opened and released, no call", std::vector<int>(12, kUnchecked),
       Framed({})},
      {"greyed boxes do not count", grayed, Framed({})},
      {"first and last", first_and_last, Framed(ends)},
  };
  for (const Case& c : cases) {
    RecoveryRun run;
    run.Go(c.boxes);
    EXPECT_EQ(run.log.calls, c.calls) << c.what;
  }
}

TEST(Recovery, FirstFailureEndsTheRunAndNamesTheValue) {
  RecoveryRun run;
  run.log.deny_write = kPolicyValues[15].name;  // step 16, the first machine-wide value
  try {
    run.Go(std::vector<int>(12, kChecked));
    FAIL() << "the failure must reach the caller";
  } catch (const RegistryError& e) {
    EXPECT_EQ(e.value_name(), kPolicyValues[15].name);
    EXPECT_EQ(e.code(), kAccessDenied);
  }
  EXPECT_EQ(run.log.calls, Framed(ExpectedCalls(1, 15)));
  // Options 10 to 12 are never looked at.
  EXPECT_EQ(run.reads.back(), 8);
}

TEST(Recovery, ASecondRunMakesTheSameCalls) {
  RecoveryRun run;
  run.Go(std::vector<int>(12, kChecked));
  const auto first = run.log.calls;
  run.log.calls.clear();
  run.Go(std::vector<int>(12, kChecked));
  EXPECT_EQ(run.log.calls, first);
}

}  // namespace
}  // namespace qm
