// Group Policy registry files put together for tests from the format's own description: "PReg",
// version 1, then [key;value;type;size;data] with UTF-16LE separators and terminated strings.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qm::pol_fixtures {

using Bytes = std::vector<uint8_t>;

inline void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

inline Bytes Header() { return {'P', 'R', 'e', 'g', 1, 0, 0, 0}; }

inline Bytes Entry(const std::u16string& key, const std::u16string& value, uint32_t type,
                   const Bytes& data) {
  Bytes b;
  auto unit = [&](char16_t c) { b.insert(b.end(), {uint8_t(c & 0xFF), uint8_t(c >> 8)}); };
  auto u32 = [&](uint32_t v) {
    b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
  };
  unit(u'[');
  for (char16_t c : key) unit(c);
  unit(0);
  unit(u';');
  for (char16_t c : value) unit(c);
  unit(0);
  unit(u';');
  u32(type);
  unit(u';');
  u32(static_cast<uint32_t>(data.size()));
  unit(u';');
  Append(b, data);
  unit(u']');
  return b;
}

// A REG_SZ value's data: the ASCII text in UTF-16LE with its terminator.
inline Bytes Sz(const std::string& ascii) {
  Bytes b;
  for (char c : ascii) b.insert(b.end(), {uint8_t(c), 0});
  b.insert(b.end(), {0, 0});
  return b;
}

inline Bytes Dword(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

}  // namespace qm::pol_fixtures
