// The recovery action against the real registry (of the test's throwaway Wine prefix).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/recovery.h"
#include "platform/text_util.h"
#include "platform/win32/registry_win32.h"

namespace qm {
namespace {

// Where: one registry value split into its root handle, its subkey path and its value name, with
// the path and name as wide strings ready for the W registry calls.
struct Where {
  HKEY root;
  std::wstring key;
  std::wstring value;
};

// Split: a name that SplitValueName rejects fails the test but still returns. Any root other than
// "HKEY_LOCAL_MACHINE", HKEY_USERS included, is opened under HKEY_CURRENT_USER.
Where Split(const std::string& full) {
  std::string root, key, value;
  EXPECT_TRUE(SplitValueName(full, &root, &key, &value));
  // Copies each UTF-16 unit into a wchar_t, which is 16 bits on Windows, so the text passes
  // through unchanged.
  auto wide = [](const std::string& s) {
    const std::u16string w = Utf8ToUtf16(s);
    return std::wstring(w.begin(), w.end());
  };
  return {root == "HKEY_LOCAL_MACHINE" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, wide(key),
          wide(value)};
}

// View: a 32-bit test running under WOW64 would otherwise have its HKEY_LOCAL_MACHINE paths
// redirected to the 32-bit view. KEY_WOW64_64KEY makes the helpers look in the 64-bit view
// instead. The flag is 0 for HKEY_CURRENT_USER, for a native process, and when IsWow64Process
// fails.
REGSAM View(HKEY root) {
  BOOL wow64 = FALSE;
  return root == HKEY_LOCAL_MACHINE && IsWow64Process(GetCurrentProcess(), &wow64) && wow64
             ? KEY_WOW64_64KEY
             : 0;
}

// ValueExists: a key that cannot be opened counts as a missing value.
bool ValueExists(const std::string& full) {
  const Where w = Split(full);
  HKEY key = nullptr;
  if (RegOpenKeyExW(w.root, w.key.c_str(), 0, KEY_QUERY_VALUE | View(w.root), &key) !=
      ERROR_SUCCESS)
    return false;
  // All out pointers are null, so only the result code is used: the value's existence, not its
  // contents.
  const LONG rc = RegQueryValueExW(key, w.value.c_str(), nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

// KeyExists: opens without a view flag; the tests call it only with HKEY_CURRENT_USER.
bool KeyExists(HKEY root, const wchar_t* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Plant: RegCreateKeyExW also creates any missing parent keys. A failed ASSERT_EQ returns from
// Plant only; the calling test carries on and fails later at its own checks.
void Plant(const std::string& full, bool as_dword) {
  const Where w = Split(full);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(w.root, w.key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | View(w.root),
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (as_dword) {
    const DWORD one = 1;
    RegSetValueExW(key, w.value.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one),
                   sizeof one);
  } else {
    // sizeof text counts both wide characters, the terminator included: 4 bytes.
    const wchar_t text[] = L"1";
    RegSetValueExW(key, w.value.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   sizeof text);
  }
  RegCloseKey(key);
}

// Relative to a root; used here under HKEY_CURRENT_USER.
const wchar_t kSystemPolicies[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";

// Runs recovery from a state where the current user's Policies\System key is missing. Every third
// value is planted, starting at index 2: 2, 8, 14 and so on as DWORD, and 5, 11 and so on as
// REG_SZ, since i % 2 alternates along that sequence.
TEST(Win32Registry, EveryValueIsGoneAfterARunWithAllBoxesTicked) {
  // The current user's Policies\System key does not exist before the run.
  RegDeleteTreeW(HKEY_CURRENT_USER, kSystemPolicies);
  ASSERT_FALSE(KeyExists(HKEY_CURRENT_USER, kSystemPolicies));
  // Some values exist beforehand, as DWORD 1 and as a string; the rest do not.
  for (size_t i = 2; i < kPolicyValues.size(); i += 3) Plant(kPolicyValues[i].name, i % 2 == 0);
  // Confirms that each planted value really landed before recovery runs, so the checks after the
  // run prove a deletion.
  for (size_t i = 2; i < kPolicyValues.size(); i += 3)
    ASSERT_TRUE(ValueExists(kPolicyValues[i].name));

  // The second run meets values that are already gone; it must neither throw nor bring anything
  // back.
  for (int run = 0; run < 2; ++run) {
    // The callback gives the tick state of each option by its index; here every option is ticked.
    ASSERT_NO_THROW(RunRecovery(OpenWin32Registry, [](int) { return kChecked; })) << "run " << run;
    for (const PolicyValue& v : kPolicyValues) EXPECT_FALSE(ValueExists(v.name)) << v.name;
    // The run removes values but leaves the Policies\System key itself in place.
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kSystemPolicies));
  }
}

// Option indexes passed to the callback are zero-based. Option 8 is index 7, so the first run
// clears only DisableCMD and NoRun survives. The second run, with index 2, then clears NoRun.
TEST(Win32Registry, UntickedOptionsKeepTheirValues) {
  const std::string run_value = kPolicyValues[2].name;   // option 3, NoRun
  const std::string cmd_value = kPolicyValues[14].name;  // option 8, DisableCMD
  Plant(run_value, true);
  Plant(cmd_value, false);
  RunRecovery(OpenWin32Registry, [](int i) { return i == 7 ? kChecked : kUnchecked; });
  EXPECT_TRUE(ValueExists(run_value));
  EXPECT_FALSE(ValueExists(cmd_value));
  RunRecovery(OpenWin32Registry, [](int i) { return i == 2 ? kChecked : kUnchecked; });
  EXPECT_FALSE(ValueExists(run_value));
}

// A root name that cannot be parsed makes WriteString throw a RegistryError. The error carries the
// full name as given and a non-empty reason; if nothing is thrown, FAIL() ends the test.
TEST(Win32Registry, AMalformedNameIsReportedWithTheName) {
  auto registry = OpenWin32Registry();
  try {
    registry->WriteString("HKEY_NOWHERE\\Key\\Value", "0");
    FAIL();
  } catch (const RegistryError& e) {
    EXPECT_EQ(e.value_name(), "HKEY_NOWHERE\\Key\\Value");
    EXPECT_FALSE(e.reason().empty());
  }
}

// Each case must come back with exactly its type and bytes. REG_SZ data of odd length, or without
// a terminator, must be neither padded nor trimmed. The sizes sit either side of 512 and go far
// past it.
TEST(Win32Registry, ReadsEveryValueByteForByteWhateverItsSize) {
  const std::string key = "HKEY_CURRENT_USER\\Software\\QuillmarTest\\Sizes";
  auto registry = OpenWin32Registry();
  auto bytes = [](size_t n) {
    std::vector<uint8_t> b(n);
    // A filler pattern truncated to a byte: for i = 40, 40 * 7 + 1 = 281, stored as 25.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
    return b;
  };
  const struct {
    const char* name;
    DWORD type;
    std::vector<uint8_t> data;
  } cases[] = {
      {"empty", REG_BINARY, {}},          {"unterminated", REG_SZ, {'a', 0, 'b', 0}},
      {"odd", REG_SZ, {'a', 0, 'b'}},     {"terminated", REG_SZ, {'a', 0, 0, 0}},
      {"dword", REG_DWORD, {1, 0, 0, 0}}, {"511", REG_BINARY, bytes(511)},
      {"512", REG_BINARY, bytes(512)},    {"513", REG_BINARY, bytes(513)},
      {"long text", REG_SZ, bytes(3000)}, {"70000", REG_BINARY, bytes(70000)},
  };
  // Every case is written before any is read, so each read returns what WriteValue stored.
  for (const auto& c : cases) registry->WriteValue(key + "\\" + c.name, RegValue{c.type, c.data});
  for (const auto& c : cases) {
    const std::optional<RegValue> read = registry->ReadValue(key + "\\" + c.name);
    ASSERT_TRUE(read) << c.name;
    EXPECT_EQ(read->type, c.type) << c.name;
    EXPECT_EQ(read->data, c.data) << c.name;
  }
  // A missing value reads as nullopt rather than an exception.
  EXPECT_EQ(registry->ReadValue(key + "\\missing"), std::nullopt);
  // Removes only Sizes; the QuillmarTest parent key stays.
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QuillmarTest\\Sizes");
}

// Checks that the registry object keeps no stale handle to a key deleted and recreated through
// other handles.
TEST(Win32Registry, AKeyDeletedAndMadeAgainBehindItsBackIsReadAfresh) {
  const std::string key = "HKEY_CURRENT_USER\\Software\\QuillmarTest\\Remade";
  const wchar_t path[] = L"Software\\QuillmarTest\\Remade";
  auto registry = OpenWin32Registry();
  // RegSetKeyValueW creates the key when needed and writes through its own handle, outside the
  // object under test.
  auto set = [&](const wchar_t* name, DWORD data) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, path, name, REG_DWORD, &data, sizeof data),
              ERROR_SUCCESS);
  };
  set(L"a", 1);
  // A DWORD is stored little-endian, so 1 is the bytes {1, 0, 0, 0}.
  EXPECT_EQ(registry->ReadValue(key + "\\a"), (RegValue{REG_DWORD, {1, 0, 0, 0}}));
  EXPECT_EQ(registry->ValueNames(key), std::vector<std::string>{"a"});
  // RegDeleteTreeW removes the key's contents; RegDeleteKeyW then removes the key itself.
  RegDeleteTreeW(HKEY_CURRENT_USER, path);
  RegDeleteKeyW(HKEY_CURRENT_USER, path);
  EXPECT_EQ(registry->ReadValue(key + "\\a"), std::nullopt);
  EXPECT_TRUE(registry->ValueNames(key).empty());
  set(L"b", 2);
  set(L"a", 3);
  EXPECT_EQ(registry->ReadValue(key + "\\a"), (RegValue{REG_DWORD, {3, 0, 0, 0}}));
  // Enumeration order is not part of the contract, so the names are sorted before comparing.
  std::vector<std::string> names = registry->ValueNames(key);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
  // Written through another handle while this one reads: seen at once.
  set(L"a", 4);
  EXPECT_EQ(registry->ReadValue(key + "\\a"), (RegValue{REG_DWORD, {4, 0, 0, 0}}));
  RegDeleteTreeW(HKEY_CURRENT_USER, path);
  RegDeleteKeyW(HKEY_CURRENT_USER, path);
}

// A trailing backslash names the key's default value, which ValueNames lists as "". Deeper writes
// create intermediate keys, but SubkeyNames lists only direct children: One and Two, not Deeper. A
// missing key gives empty lists rather than an error.
TEST(Win32Registry, ListsAKeysSubkeysAndValuesDefaultIncluded) {
  const std::string key = "HKEY_CURRENT_USER\\Software\\QuillmarTest\\Listing";
  auto registry = OpenWin32Registry();
  registry->WriteString(key + "\\Alpha", "1");
  registry->WriteString(key + "\\", "default");
  registry->WriteString(key + "\\One\\x", "1");
  registry->WriteString(key + "\\Two\\Deeper\\y", "1");
  std::vector<std::string> subkeys = registry->SubkeyNames(key);
  std::vector<std::string> values = registry->ValueNames(key);
  std::sort(subkeys.begin(), subkeys.end());
  std::sort(values.begin(), values.end());
  EXPECT_EQ(subkeys, (std::vector<std::string>{"One", "Two"}));
  EXPECT_EQ(values, (std::vector<std::string>{"", "Alpha"}));
  EXPECT_TRUE(registry->SubkeyNames(key + "\\Missing").empty());
  EXPECT_TRUE(registry->ValueNames(key + "\\Missing").empty());
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QuillmarTest\\Listing");
}

// DeleteKeyIfEmpty returns true only when it removed the key. A value or a subkey keeps the key,
// as do a key already gone, a missing path, a root, and a hive key under HKEY_USERS.
TEST(Win32Registry, DeletesAKeyOnlyWhenNothingIsInIt) {
  const std::string key = "HKEY_CURRENT_USER\\Software\\QuillmarTest\\Emptied";
  auto registry = OpenWin32Registry();
  registry->WriteString(key + "\\.exe\\", "evilfile");
  registry->WriteString(key + "\\exefile\\shell\\open\\command\\", "bad.exe");
  // A value in it, or a key below it: kept.
  EXPECT_FALSE(registry->DeleteKeyIfEmpty(key + "\\.exe"));
  EXPECT_FALSE(registry->DeleteKeyIfEmpty(key + "\\exefile\\shell"));
  // A trailing backslash names the default value, the only thing in each key.
  registry->DeleteValue(key + "\\.exe\\");
  registry->DeleteValue(key + "\\exefile\\shell\\open\\command\\");
  // Removing command leaves open behind, now empty; the deletion does not climb to the parent, as
  // the KeyExists check below shows.
  EXPECT_TRUE(registry->DeleteKeyIfEmpty(key + "\\.exe"));
  EXPECT_TRUE(registry->DeleteKeyIfEmpty(key + "\\exefile\\shell\\open\\command"));
  // The same key a second time is already gone: false.
  EXPECT_FALSE(registry->DeleteKeyIfEmpty(key + "\\exefile\\shell\\open\\command"));
  EXPECT_FALSE(registry->DeleteKeyIfEmpty(key + "\\no\\such"));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\QuillmarTest\\Emptied\\.exe"));
  EXPECT_TRUE(
      KeyExists(HKEY_CURRENT_USER, L"Software\\QuillmarTest\\Emptied\\exefile\\shell\\open"));
  // A root, and a hive's own key below HKEY_USERS, are never deleted.
  EXPECT_FALSE(registry->DeleteKeyIfEmpty("HKEY_CURRENT_USER"));
  EXPECT_FALSE(registry->DeleteKeyIfEmpty("HKEY_USERS\\.DEFAULT"));
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QuillmarTest\\Emptied");
}

}  // namespace
}  // namespace qm
