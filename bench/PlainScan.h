#pragma once

// The plain scan the searches started from, kept to compare with in the same
// run: every position in order, each compared pixel by pixel (whole rows with
// memcmp in the exact search), stopping at the first pair that disagrees.

#include <cstdint>
#include <cstring>

#include "image/BitmapData.h"

namespace brellix::bench {

struct PlainScan {
  // Exact when `tolerance` is null. Transparent colours play no part: the
  // benchmark pictures have none.
  static bool Find(const TBDBitmapData& buffer, const TBDBitmapData& picture,
                   const TBDTolerance* tolerance, int32_t& X, int32_t& Y) {
    const int64_t lastX = int64_t{buffer.Width()} - picture.Width();
    const int64_t lastY = int64_t{buffer.Height()} - picture.Height();
    const int64_t rowBytes = 3 * int64_t{picture.Width()};
    for (int64_t y = 0; y <= lastY; ++y) {
      for (int64_t x = 0; x <= lastX; ++x) {
        const uint8_t* pictureRow = picture.Bits();
        const uint8_t* bufferRow =
            buffer.Bits() + (buffer.Height() - y - picture.Height()) * int64_t{buffer.LineBytes()} +
            3 * x;
        bool agree = true;
        for (int32_t row = 0; agree && row < picture.Height(); ++row) {
          if (tolerance == nullptr) {
            agree = std::memcmp(bufferRow, pictureRow, static_cast<size_t>(rowBytes)) == 0;
          } else {
            for (int64_t k = 0; agree && k < rowBytes; k += 3) {
              agree = ColorsMatch(Value(bufferRow + k), Value(pictureRow + k), *tolerance);
            }
          }
          pictureRow += picture.LineBytes();
          bufferRow += buffer.LineBytes();
        }
        if (agree) {
          X = static_cast<int32_t>(x);
          Y = static_cast<int32_t>(y);
          return true;
        }
      }
    }
    X = -1;
    Y = -1;
    return false;
  }

  static uint32_t Value(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16;
  }
};

}  // namespace brellix::bench
