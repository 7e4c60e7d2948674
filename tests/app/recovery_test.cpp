/*
 * Checks RunRecovery on its own, without the window: it takes a factory for the registry access
 * and a reader for the twelve tick boxes. Its logged calls are compared with a table of the
 * nineteen values in the order they are cleared. For each ticked option, in option order, every
 * value the option owns is written to zero and then deleted, and all calls sit between one open
 * and one close of the access. Tests cover the full run, each option alone, mixed and greyed
 * boxes, the first failing write, and a repeated run.
 */
#include "app/recovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory/recording_registry.h"

namespace qm {
namespace {

using mem::RecordingRegistry;
using mem::RegistryLog;

// Holds one log shared by all runs plus the order of box reads, so a test can see which options
// were examined and where a run stopped.
struct RecoveryRun {
  RegistryLog log;
  std::vector<int> reads;  // option indexes in the order the boxes were read

  // Runs the action over twelve boxes; rethrows what the action throws.
  void Go(const std::vector<int>& boxes) {
    // Each open makes a new RecordingRegistry over log, so a second Go appends to the same calls
    // list.
    RunRecovery([this] { return std::make_unique<RecordingRegistry>(log); },
                [&](int i) {
                  // Recording before returning captures every read, including the read for an
                  // option whose values then fail.
                  reads.push_back(i);
                  // at() throws for an index outside the given boxes, and RunRecovery would then
                  // receive that exception instead of a tick state.
                  return boxes.at(i);
                });
  }
};

// The nineteen values with their option numbers, in the order the action clears them, written
// out here once so that a changed letter, a value moved to another option or two values
// swapped in the program show.
struct Step {
  int option;
  const char* name;
};
// The index is the step minus one, so kSteps[15] is step 16, option 9's machine-wide value; option
// 5's eight entries sit together at steps 5 to 12.
const Step kSteps[19] = {
    {1,
     "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System\\"
     "DisableTaskmgr"},
    {2,
     "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System\\"
     "DisableRegistryTools"},
    {3,
     "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\"
     "NoRun"},
    {4,
     "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\"
     "NoFolderOptions"},
    {5,
     "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\"
     "NoToolbarsOnTaskbar"},
    {5,
     "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\"
     "NoSetTaskbar"},
    {5,
     "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\"
     "NoTrayContextMenu"},
    {5,
     "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\"
     "NoActiveDesktop"},
    {5,
     "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\"
     "NoSaveSettings"},
    {5,
     "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\"
     "NoStartMenuMorePrograms"},
    {5,
     "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\"
     "NoTrayItemsDisplay"},
    {5,
     "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
     "TaskbarSizeMove"},
    {6,
     "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\"
     "NoClose"},
    {7,
     "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\"
     "NoControlPanel"},
    {8,
     "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System\\"
     "DisableCMD"},
    {9,
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore\\"
     "DisableSR"},
    {10,
     "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\"
     "Uninstall\\NoAddRemovePrograms"},
    {11,
     "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore\\"
     "NoWindowsUpdate"},
    {12,
     "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\"
     "NoFileMenu"},
};

void AddCalls(std::vector<std::string>& calls, const Step& s) {
  // Each value gets a write that sets it to 0, followed by a delete, always in that order.
  calls.push_back(std::string("write ") + s.name + "=0");
  calls.push_back(std::string("delete ") + s.name);
}

// The calls of steps first to last (1-based), a write and a delete each.
std::vector<std::string> ExpectedCalls(int first_step, int last_step) {
  std::vector<std::string> calls;
  // Inclusive at both ends: ExpectedCalls(5, 12) gives 16 calls, the taskbar option's eight pairs.
  for (int s = first_step; s <= last_step; ++s) AddCalls(calls, kSteps[s - 1]);
  return calls;
}

// The calls of option `option`'s values alone.
std::vector<std::string> OptionCalls(int option) {
  std::vector<std::string> calls;
  // Keeps table order, so an option's values come out in the order they are cleared.
  for (const Step& s : kSteps) {
    if (s.option == option) AddCalls(calls, s);
  }
  return calls;
}

// Open goes first and close goes last even for an empty list, which matches a run with nothing
// ticked.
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
  // Each box is read once and in order, even though option 5 owns eight values.
  EXPECT_EQ(run.reads, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST(Recovery, EachOptionAloneClearsExactlyItsOwnValues) {
  // Option 5 owns eight values, every other option one.
  const size_t values_of[13] = {0, 1, 1, 1, 1, 8, 1, 1, 1, 1, 1, 1, 1};
  for (int option = 1; option <= 12; ++option) {
    SCOPED_TRACE(option);
    std::vector<int> boxes(12, kUnchecked);
    boxes[option - 1] = kChecked;
    RecoveryRun run;
    run.Go(boxes);
    EXPECT_EQ(run.log.calls, Framed(OptionCalls(option)));
    EXPECT_EQ(run.log.calls.size(), 2 * values_of[option] + 2);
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
  // Steps 1 and 19 belong to options 1 and 12, so ends holds two write-and-delete pairs.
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
  run.log.deny_write = kSteps[15].name;  // step 16, the first machine-wide value
  try {
    run.Go(std::vector<int>(12, kChecked));
    // Reached only if Go returns normally.
    FAIL() << "the failure must reach the caller";
  } catch (const RegistryError& e) {
    EXPECT_EQ(e.value_name(), kSteps[15].name);
    EXPECT_EQ(e.code(), kAccessDenied);
  }
  // Steps 1 to 15 succeed, the denied write adds no entry, and close still follows.
  EXPECT_EQ(run.log.calls, Framed(ExpectedCalls(1, 15)));
  // Options 10 to 12 are never looked at.
  EXPECT_EQ(run.reads.back(), 8);
}

TEST(Recovery, ASecondRunMakesTheSameCalls) {
  RecoveryRun run;
  run.Go(std::vector<int>(12, kChecked));
  // A copy is taken before clearing, because the second run appends to the same log.
  const auto first = run.log.calls;
  run.log.calls.clear();
  run.Go(std::vector<int>(12, kChecked));
  // The second run makes the same writes and deletes, even though the first run already removed
  // every value.
  EXPECT_EQ(run.log.calls, first);
}

}  // namespace
}  // namespace qm
