#pragma once

#include <cstdint>
#include <vector>

#include "platform/ScreenCapture.h"

namespace brellix::platform {

// A screen whose content a test paints pixel by pixel. Capture crops from it
// exactly as a real screen would, filling what lies beyond it with black.
class FakeScreen : public IScreenCapture {
 public:
  FakeScreen(int32_t width, int32_t height, uint32_t fill = 0);

  int32_t ScreenWidth() const override { return m_width; }
  int32_t ScreenHeight() const override { return m_height; }
  CaptureResult Capture(int32_t left, int32_t top, int32_t width, int32_t height, uint8_t* bits,
                        int32_t lineBytes) override;

  // Pixel values: red in bits 16-23, green 8-15, blue 0-7.
  void SetPixel(int32_t x, int32_t y, uint32_t value);
  uint32_t Pixel(int32_t x, int32_t y) const;
  void FillRect(int32_t left, int32_t top, int32_t width, int32_t height, uint32_t value);

  // The next captures answer this result (Ok by default).
  void FailCapturesWith(CaptureResult result) { m_forcedResult = result; }
  int CaptureCount() const { return m_captureCount; }

 private:
  int32_t m_width;
  int32_t m_height;
  std::vector<uint32_t> m_pixels;
  CaptureResult m_forcedResult = CaptureResult::Ok;
  int m_captureCount = 0;
};

}  // namespace brellix::platform
