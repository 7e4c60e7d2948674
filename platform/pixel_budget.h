// The most memory one picture or drawing surface may take: 256 MB of 32-bit pixels. A 32-bit
// process runs out of address space long before a 64-bit one, so larger sizes are refused
// with a message instead of failing somewhere in an allocation.
#pragma once
#include <cstdint>

namespace qm {

inline constexpr int64_t kPixelBudgetBytes = int64_t{256} << 20;

// Whether width x height pixels of 4 bytes fit the budget (negative sizes never do).
inline constexpr bool FitsPixelBudget(int64_t width, int64_t height) {
  if (width < 0 || height < 0) return false;
  if (width == 0 || height == 0) return true;
  return width <= kPixelBudgetBytes / 4 / height;
}

}  // namespace qm
