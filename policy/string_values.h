// Text in registry values, as the registry keeps it (UTF-16LE with a terminating zero): the
// text a string value holds, and a string value made from text.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace qm {

// The text of a REG_SZ or REG_EXPAND_SZ value up to its first zero, as UTF-8; nullopt for any
// other type. Programs that read such a value stop at the first zero too.
std::optional<std::string> StringText(const RegValue& value);

// A value of this type (REG_SZ unless told otherwise) holding the text and its terminator.
RegValue StringValue(std::string_view utf8, uint32_t type = kRegSz);

}  // namespace qm
