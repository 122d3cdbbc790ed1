#pragma once

// Small helpers shared by the checks: header fields of the input bytes and
// comparisons of the searches with the plain reference scan.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/BitmapData.h"
#include "platform/Point.h"
#include "tests/support/ReferenceScan.h"

namespace brellix::fuzz {

// The small fixed picture the checks look for inside what they read: six
// distinct pixel values, 3 wide and 2 high, top row first.
inline constexpr int32_t kMarkWidth = 3;
inline constexpr int32_t kMarkHeight = 2;
inline std::vector<uint32_t> MarkPixels() {
  return {0x102030, 0x405060, 0x708090, 0xa0b0c0, 0xd0e0f0, 0x000000};
}

// The little-endian 32-bit field at `offset`, or 0 where the input ends first.
inline uint32_t FieldAt(const uint8_t* data, size_t size, size_t offset) {
  if (size < 4 || offset > size - 4) return 0;
  return static_cast<uint32_t>(data[offset]) | (static_cast<uint32_t>(data[offset + 1]) << 8) |
         (static_cast<uint32_t>(data[offset + 2]) << 16) |
         (static_cast<uint32_t>(data[offset + 3]) << 24);
}

inline std::string Describe(TPoint p) {
  return "(" + std::to_string(p.X) + ", " + std::to_string(p.Y) + ")";
}

// FindImage (or FindImageTolerant when `tolerance` is given) of `picture` in
// `buffer` against the reference scan; empty when they agree.
inline std::string CompareImageSearch(const char* what, const TBDBitmapData& buffer,
                                      const TBDBitmapData& picture, const TBDTolerance* tolerance) {
  TPoint got{7, 7};
  const bool found = tolerance ? buffer.FindImageTolerant(picture, *tolerance, got.X, got.Y)
                               : buffer.FindImage(picture, got.X, got.Y);
  const TPoint want = reference::FindImage(buffer, picture, tolerance);
  if (found != (want != kNotFound) || got != want) {
    return std::string(what) + (tolerance ? " (tolerant)" : " (exact)") + ": search gave " +
           (found ? "found " : "not found ") + Describe(got) + ", a plain scan " + Describe(want);
  }
  return {};
}

// FindColor (or FindColorTolerant) against the reference scan.
inline std::string CompareColorSearch(const char* what, const TBDBitmapData& buffer, uint32_t color,
                                      const TBDTolerance* tolerance) {
  TPoint got{7, 7};
  const bool found = tolerance ? buffer.FindColorTolerant(color, *tolerance, got.X, got.Y)
                               : buffer.FindColor(color, got.X, got.Y);
  const TPoint want = reference::FindColor(buffer, color, tolerance);
  if (found != (want != kNotFound) || got != want) {
    return std::string(what) + (tolerance ? " (tolerant)" : " (exact)") + ": search gave " +
           (found ? "found " : "not found ") + Describe(got) + ", a plain scan " + Describe(want);
  }
  return {};
}

}  // namespace brellix::fuzz
