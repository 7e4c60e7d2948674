#include "policy/string_values.h"

#include "platform/text_util.h"

namespace qm {

std::optional<std::string> StringText(const RegValue& value) {
  if (value.type != kRegSz && value.type != kRegExpandSz) return std::nullopt;
  std::u16string text;
  for (size_t i = 0; i + 1 < value.data.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(value.data[i] | (value.data[i + 1] << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  return Utf16ToUtf8(text);
}

RegValue StringValue(std::string_view utf8, uint32_t type) {
  RegValue v{type, {}};
  for (char16_t c : Utf8ToUtf16(utf8)) {
    v.data.push_back(static_cast<uint8_t>(c & 0xFF));
    v.data.push_back(static_cast<uint8_t>(c >> 8));
  }
  v.data.push_back(0);
  v.data.push_back(0);
  return v;
}

}  // namespace qm
