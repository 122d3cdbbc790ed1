#include "platform/fake/FakeScreen.h"

namespace brellix::platform {

FakeScreen::FakeScreen(int32_t width, int32_t height, uint32_t fill)
    : m_width(width), m_height(height), m_pixels(static_cast<size_t>(width) * height, fill) {}

void FakeScreen::SetPixel(int32_t x, int32_t y, uint32_t value) {
  if (x >= 0 && y >= 0 && x < m_width && y < m_height) {
    m_pixels[static_cast<size_t>(y) * m_width + x] = value & 0xffffffu;
  }
}

uint32_t FakeScreen::Pixel(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
  return m_pixels[static_cast<size_t>(y) * m_width + x];
}

void FakeScreen::FillRect(int32_t left, int32_t top, int32_t width, int32_t height,
                          uint32_t value) {
  for (int32_t y = top; y < top + height; ++y) {
    for (int32_t x = left; x < left + width; ++x) SetPixel(x, y, value);
  }
}

CaptureResult FakeScreen::Capture(int32_t left, int32_t top, int32_t width, int32_t height,
                                  uint8_t* bits, int32_t lineBytes) {
  ++m_captureCount;
  if (m_forcedResult != CaptureResult::Ok) return m_forcedResult;
  for (int32_t row = 0; row < height; ++row) {
    // Rows are stored bottom row first.
    uint8_t* out = bits + static_cast<int64_t>(height - 1 - row) * lineBytes;
    for (int32_t col = 0; col < width; ++col) {
      const uint32_t value = Pixel(left + col, top + row);
      out[3 * col] = static_cast<uint8_t>(value);
      out[3 * col + 1] = static_cast<uint8_t>(value >> 8);
      out[3 * col + 2] = static_cast<uint8_t>(value >> 16);
    }
  }
  return CaptureResult::Ok;
}

}  // namespace brellix::platform
