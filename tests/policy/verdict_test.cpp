// The verdict on a single value: what disables a feature and what does not.
#include "policy/verdict.h"

#include <gtest/gtest.h>

#include "tests/policy/values_for_tests.h"

namespace qm {
namespace {

using fixtures::Binary;
using fixtures::Dword;
using fixtures::Text;

TEST(Verdict, WhatDisablesAFeature) {
  const struct {
    const char* what;
    RegValue value;
    bool disables;
  } cases[] = {
      {"DWORD 1", Dword(1), true},
      {"DWORD 0", Dword(0), false},
      {"DWORD 0x100", Dword(0x100), true},
      {"string 1", Text("1"), true},
      {"string 0", Text("0"), false},
      {"empty string", Text(""), false},
      {"string of no bytes", RegValue{kRegSz, {}}, false},
      {"string 00", Text("00"), true},
      {"string yes", Text("yes"), true},
      {"string 0 then more after a zero", RegValue{kRegSz, {'0', 0, 0, 0, '1', 0, 0, 0}}, false},
      {"expandable 1", Text("1", kRegExpandSz), true},
      {"expandable 0", Text("0", kRegExpandSz), false},
      {"binary 01 00 00 00", Binary({1, 0, 0, 0}), true},
      {"binary 00 00", Binary({0, 0}), false},
      {"binary of no bytes", Binary({}), false},
      {"QWORD high byte", RegValue{kRegQword, {0, 0, 0, 0, 0, 0, 0, 1}}, true},
      {"multi-string first 1", RegValue{kRegMultiSz, {'1', 0, 0, 0, 0, 0}}, true},
      {"multi-string first 0", RegValue{kRegMultiSz, {'0', 0, 0, 0, 0, 0}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(Disables(c.value), c.disables) << c.what;
}

}  // namespace
}  // namespace qm
