// Registry values written out for tests: a DWORD, a terminated UTF-16LE string of ASCII text,
// and raw binary data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace qm::fixtures {

inline RegValue Dword(uint32_t v) {
  return {kRegDword, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}};
}
inline RegValue Text(const std::string& ascii, uint32_t type = kRegSz) {
  RegValue v{type, {}};
  for (char c : ascii) v.data.insert(v.data.end(), {uint8_t(c), 0});
  v.data.insert(v.data.end(), {0, 0});
  return v;
}
inline RegValue Binary(std::vector<uint8_t> bytes) { return {kRegBinary, std::move(bytes)}; }

}  // namespace qm::fixtures
