/*
 * Checks that a 24-bit row buffer can take a rectangle, then clips the rectangle to the screen and
 * zeroes bytes ahead of the grab. The clearing writes through bits unchecked, so RowsHoldRectangle
 * must have passed first.
 */
#include "platform/CaptureRows.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace brellix::platform {

bool RowsHoldRectangle(const uint8_t* bits, int32_t width, int32_t height, int32_t lineBytes) {
  // Widened before multiplying; once this passes, width * 3 also fits the 32-bit arithmetic below.
  return bits != nullptr && width > 0 && height > 0 && lineBytes >= int64_t{width} * 3;
}

ClippedRect ClipAndClearRows(int64_t left, int64_t top, int32_t width, int32_t height,
                             int64_t screenWidth, int64_t screenHeight, uint8_t* bits,
                             int32_t lineBytes) {
  ClippedRect clip;
  clip.X0 = std::max<int64_t>(left, 0);
  clip.Y0 = std::max<int64_t>(top, 0);
  // With left -50 and width 20, X1 is -30 against X0 0: empty, not clamped.
  clip.X1 = std::min<int64_t>(left + width, screenWidth);
  clip.Y1 = std::min<int64_t>(top + height, screenHeight);
  const bool whole =
      clip.X0 == left && clip.Y0 == top && clip.X1 == left + width && clip.Y1 == top + height;
  if (!whole) {
    std::memset(bits, 0, static_cast<size_t>(lineBytes) * static_cast<size_t>(height));
  } else if (lineBytes > width * 3) {
    // Width 5 in 16-byte lines clears only byte 15 of each row.
    for (int32_t y = 0; y < height; ++y) {
      std::memset(bits + static_cast<int64_t>(y) * lineBytes + width * 3, 0,
                  static_cast<size_t>(lineBytes - width * 3));
    }
  }
  return clip;
}

}  // namespace brellix::platform
