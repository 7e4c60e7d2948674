/*
 * Gives a value's text only for REG_SZ and REG_EXPAND_SZ, and builds a string value of a given
 * type from UTF-8 text.
 */
#include "policy/string_values.h"

#include "platform/registry.h"

namespace qm {

std::optional<std::string> StringText(const RegValue& value) {
  if (value.type != kRegSz && value.type != kRegExpandSz) return std::nullopt;
  return RegDataText(value.data);
}

RegValue StringValue(std::string_view utf8, uint32_t type) {
  return RegTextValue(std::string(utf8), type);
}

}  // namespace qm
