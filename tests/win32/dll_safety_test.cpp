#include "platform/win32/dll_safety.h"

#include <gtest/gtest.h>

namespace qm::win32 {
namespace {

// qm_planted.dll lies beside this test program the way a planted DLL lies beside Quillmar.exe
// in a Downloads folder.
TEST(DllSafety, ADllBesideTheProgramIsNotLoadedOnceTheSearchIsRestricted) {
  HMODULE before = LoadLibraryW(L"qm_planted.dll");
  ASSERT_NE(before, nullptr) << "the planted DLL must load by name before the restriction";
  FreeLibrary(before);

  EXPECT_TRUE(RestrictDllSearchToSystem32());
  EXPECT_EQ(LoadLibraryW(L"qm_planted.dll"), nullptr);
  // System32's own DLLs still load, by name and by full path.
  HMODULE by_name = LoadLibraryW(L"msimg32.dll");
  EXPECT_NE(by_name, nullptr);
  if (by_name) FreeLibrary(by_name);
  HMODULE by_path = LoadSystem32Library(L"comctl32.dll");
  EXPECT_NE(by_path, nullptr);
  if (by_path) {
    EXPECT_NE(GetProcAddress(by_path, "InitCommonControlsEx"), nullptr);
  }
  EXPECT_EQ(LoadSystem32Library(L"qm_planted.dll"), nullptr);
}

}  // namespace
}  // namespace qm::win32
