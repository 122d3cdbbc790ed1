#pragma once

#include <cstdint>

namespace brellix {

// A screen or buffer point. (-1, -1) means "not found" throughout Brellix.
struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

inline constexpr TPoint kNotFound{-1, -1};

}  // namespace brellix
