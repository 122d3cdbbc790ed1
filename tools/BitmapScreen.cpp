/*
 * Serves a stored picture as if it were a screen, copying the requested rectangle at 3 bytes a
 * pixel into the caller's buffer.
 */
#include "tools/BitmapScreen.h"

#include <algorithm>
#include <cstring>

namespace brellix {

int32_t TBitmapScreen::ScreenWidth() const {
  return m_picture.HasPixels() ? m_picture.Width() : 0;
}

int32_t TBitmapScreen::ScreenHeight() const {
  return m_picture.HasPixels() ? m_picture.Height() : 0;
}

platform::CaptureResult TBitmapScreen::Capture(int32_t left, int32_t top, int32_t width,
                                               int32_t height, uint8_t* bits, int32_t lineBytes) {
  if (bits == nullptr || width <= 0 || height <= 0 || lineBytes < static_cast<int64_t>(width) * 3) {
    return platform::CaptureResult::CaptureFailed;
  }
  // Whatever the copy below skips stays zero, so a request wholly off the picture still answers
  // Ok, with blank pixels.
  std::memset(bits, 0, static_cast<size_t>(lineBytes) * static_cast<size_t>(height));
  const int64_t screenWidth = ScreenWidth();
  const int64_t screenHeight = ScreenHeight();
  // The columns of the request that lie on the picture.
  const int64_t x0 = std::max<int64_t>(left, 0);
  // Added in 64 bits, so a left near the 32-bit limit cannot overflow.
  const int64_t x1 = std::min<int64_t>(int64_t{left} + width, screenWidth);
  if (x0 >= x1) return platform::CaptureResult::Ok;
  const size_t rowBytes = static_cast<size_t>(x1 - x0) * 3;
  for (int32_t row = 0; row < height; ++row) {
    const int64_t sourceY = int64_t{top} + row;
    if (sourceY < 0 || sourceY >= screenHeight) continue;
    // Both are stored bottom row first.
    const uint8_t* source =
        m_picture.Bits() + (screenHeight - 1 - sourceY) * m_picture.LineBytes() + 3 * x0;
    uint8_t* target = bits + static_cast<int64_t>(height - 1 - row) * lineBytes + 3 * (x0 - left);
    std::memcpy(target, source, rowBytes);
  }
  return platform::CaptureResult::Ok;
}

}  // namespace brellix
