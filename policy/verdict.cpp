#include "policy/verdict.h"

#include <algorithm>
#include <string>

namespace qm {
namespace {

// The text of a string value up to its first zero.
std::u16string TextOf(const std::vector<uint8_t>& data) {
  std::u16string text;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

}  // namespace

bool Disables(const RegValue& value) {
  switch (value.type) {
    case kRegSz:
    case kRegExpandSz:
    case kRegMultiSz: {
      const std::u16string text = TextOf(value.data);
      return !text.empty() && text != u"0";
    }
    default:
      return std::any_of(value.data.begin(), value.data.end(), [](uint8_t b) { return b != 0; });
  }
}

std::vector<LocationState> ReadLocations(RegistryAccess& registry,
                                         const std::vector<const PolicyLocation*>& where) {
  std::vector<LocationState> states;
  for (const PolicyLocation* loc : where) {
    LocationState s;
    s.where = loc;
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
    return s.disables() && UnderPolicyTree(s.where->key);
  });
}

}  // namespace qm
