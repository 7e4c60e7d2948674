/*
 * Turns a value found at a known policy location into a verdict, builds Windows' own value for
 * locations a fix writes back, and reads a list of locations into states. ReadLocations looks up
 * the Windows folder once, only when some location has windows_text, and hands it to WindowsValue.
 * The states' verdict() later passes that value to VerdictOf. PolicyTreeValueDisables scans those
 * states.
 */
#include "policy/verdict.h"

#include <algorithm>

#include "platform/text_util.h"
#include "policy/blockers.h"
#include "policy/string_values.h"

namespace qm {

Verdict VerdictOf(const RegValue& value) {
  // Only a four-byte REG_DWORD gets a definite answer. For example, a REG_SZ "1" or an eight-byte
  // value is kUnusual.
  if (value.type != kRegDword || value.data.size() != 4) return Verdict::kUnusual;
  // Checks every byte instead of decoding the number, so byte order plays no part.
  const bool zero =
      std::all_of(value.data.begin(), value.data.end(), [](uint8_t b) { return b == 0; });
  return zero ? Verdict::kClear : Verdict::kDisables;
}

Verdict VerdictOf(const PolicyLocation& where, const RegValue& value,
                  const std::optional<RegValue>& windows) {
  switch (where.rule) {
    case VerdictRule::kNonZeroDword:
      return VerdictOf(value);
    case VerdictRule::kZeroDword:
      // Repeated because the inversion below would turn kUnusual into kClear. Without this check
      // an unusual value would read as harmless.
      if (value.type != kRegDword || value.data.size() != 4) return Verdict::kUnusual;
      // Inverted: here DWORD 0 gives kDisables and DWORD 1 gives kClear.
      return VerdictOf(value) == Verdict::kClear ? Verdict::kDisables : Verdict::kClear;
    case VerdictRule::kAnyValue:
      return Verdict::kDisables;
    case VerdictRule::kWindowsText: {
      const std::optional<std::string> text = StringText(value);
      if (!text) return Verdict::kUnusual;
      const std::optional<std::string> own = windows ? StringText(*windows) : std::nullopt;
      // Compared without ASCII letter case. A missing or non-text Windows value can never match,
      // so it gives kDisables.
      return own && AsciiLower(*text) == AsciiLower(*own) ? Verdict::kClear : Verdict::kDisables;
    }
  }
  return Verdict::kUnusual;
}

std::optional<RegValue> WindowsValue(const PolicyLocation& where, const std::string& windows) {
  if (where.windows_text == nullptr) return std::nullopt;
  if (where.windows_type == kRegDword) {
    // std::stoul parses base 10 and throws on text that is not a number. The result is stored low
    // byte first, so "1" becomes 01 00 00 00.
    const uint32_t n = static_cast<uint32_t>(std::stoul(where.windows_text));
    return RegValue{kRegDword, {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)}};
  }
  std::string text = where.windows_text;
  const std::string placeholder = "<System32>";
  // Only the first "<System32>" is replaced. With windows "C:\Windows" it becomes
  // "C:\Windows\system32".
  if (const size_t at = text.find(placeholder); at != std::string::npos)
    text.replace(at, placeholder.size(), windows + "\\system32");
  return RegTextValue(text, where.windows_type);
}

std::vector<LocationState> ReadLocations(RegistryAccess& registry,
                                         const std::vector<const PolicyLocation*>& where) {
  std::vector<LocationState> states;
  std::optional<std::string> windows;
  for (const PolicyLocation* loc : where) {
    LocationState s;
    s.where = loc;
    if (loc->windows_text != nullptr) {
      if (!windows) windows = WindowsFolder(registry);
      s.windows = WindowsValue(*loc, *windows);
    }
    // A failed read leaves value empty and keeps the error, so verdict() gives kClear for it. Only
    // `error` shows the failure.
    try {
      s.value = registry.ReadValue(loc->FullName());
    } catch (const RegistryError& e) {
      s.error = e;
    }
    states.push_back(std::move(s));
  }
  return states;
}

bool PolicyTreeValueDisables(const std::vector<LocationState>& states) {
  return std::any_of(states.begin(), states.end(), [](const LocationState& s) {
    // blocks() counts kUnusual as well, so a non-DWORD value under a policy tree also makes this
    // true.
    return s.blocks() && UnderPolicyTree(s.where->key);
  });
}

}  // namespace qm
