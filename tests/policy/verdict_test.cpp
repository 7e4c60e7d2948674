// The verdict on a single value: what disables a feature, what may, and what does not.
#include "policy/verdict.h"

#include <gtest/gtest.h>

#include "tests/policy/values_for_tests.h"

namespace qm {
namespace {

using fixtures::Binary;
using fixtures::Dword;
using fixtures::Text;

// Windows reads these policies as DWORDs: 0 is off, anything else on. Any other type or size
// may or may not disable, depending on the reader.
TEST(Verdict, ADwordDecidesAndAnythingElseIsUnusual) {
  const struct {
    const char* what;
    RegValue value;
    Verdict verdict;
  } cases[] = {
      {"DWORD 1", Dword(1), Verdict::kDisables},
      {"DWORD 0", Dword(0), Verdict::kClear},
      {"DWORD 0x100", Dword(0x100), Verdict::kDisables},
      {"DWORD 0x80000000", Dword(0x80000000), Verdict::kDisables},
      {"DWORD of two bytes", RegValue{kRegDword, {1, 0}}, Verdict::kUnusual},
      {"DWORD of two zero bytes", RegValue{kRegDword, {0, 0}}, Verdict::kUnusual},
      {"DWORD of no bytes", RegValue{kRegDword, {}}, Verdict::kUnusual},
      {"string 1", Text("1"), Verdict::kUnusual},
      {"string 0", Text("0"), Verdict::kUnusual},
      {"empty string", Text(""), Verdict::kUnusual},
      {"expandable 0", Text("0", kRegExpandSz), Verdict::kUnusual},
      {"binary 00 00 00 00", Binary({0, 0, 0, 0}), Verdict::kUnusual},
      {"binary 01 00 00 00", Binary({1, 0, 0, 0}), Verdict::kUnusual},
      {"QWORD 0", RegValue{kRegQword, {0, 0, 0, 0, 0, 0, 0, 0}}, Verdict::kUnusual},
      {"big-endian DWORD 1", RegValue{kRegDwordBigEndian, {0, 0, 0, 1}}, Verdict::kUnusual},
      {"REG_NONE", RegValue{kRegNone, {}}, Verdict::kUnusual},
  };
  // VerdictOf goes by type and byte count as well as value, so a REG_DWORD of two bytes is unusual
  // even though its bytes read as 1, and only a four-byte DWORD gives kDisables or kClear.
  for (const auto& c : cases) EXPECT_EQ(VerdictOf(c.value), c.verdict) << c.what;
}

TEST(Verdict, MissingValuesAndPreferencesNeverBlock) {
  PolicyLocation policy{1, "HKEY_CURRENT_USER", "Software\\P", "DisableTaskmgr", 1};
  PolicyLocation preference{5, "HKEY_CURRENT_USER", "Software\\E", "TaskbarSizeMove", 12};
  // Being a preference is what makes both disables() and blocks() false below, even for a DWORD 1
  // that would disable at a policy location.
  preference.preference = true;
  const struct {
    const char* what;
    LocationState state;
    // The rows show how the two differ: blocks holds for a value that disables or may disable, so
    // the string 1 row at a policy location expects disables false but blocks true, while a
    // missing value expects neither.
    bool disables, blocks;
  } cases[] = {
      {"missing", {&policy, std::nullopt, std::nullopt, std::nullopt}, false, false},
      {"DWORD 1", {&policy, Dword(1), std::nullopt, std::nullopt}, true, true},
      {"string 1", {&policy, Text("1"), std::nullopt, std::nullopt}, false, true},
      {"preference DWORD 1", {&preference, Dword(1), std::nullopt, std::nullopt}, false, false},
      {"preference string", {&preference, Text("1"), std::nullopt, std::nullopt}, false, false},
  };
  // Both methods are checked on each row, so a change that swaps or merges their meaning fails on
  // the string and preference rows.
  for (const auto& c : cases) {
    EXPECT_EQ(c.state.disables(), c.disables) << c.what;
    EXPECT_EQ(c.state.blocks(), c.blocks) << c.what;
  }
}

}  // namespace
}  // namespace qm
