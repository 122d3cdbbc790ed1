#pragma once

#include <cstdint>

#include "platform/ScreenCapture.h"

namespace brellix::platform {

// The primary screen through GDI: the screen's device context is copied into a
// memory bitmap and read back as 24-bit bottom-up rows, straight into the
// caller's pixel memory. The size is read once, when the service is made.
class Win32Screen : public IScreenCapture {
 public:
  Win32Screen();

  int32_t ScreenWidth() const override { return m_width; }
  int32_t ScreenHeight() const override { return m_height; }
  CaptureResult Capture(int32_t left, int32_t top, int32_t width, int32_t height, uint8_t* bits,
                        int32_t lineBytes) override;

 private:
  int32_t m_width;
  int32_t m_height;
};

}  // namespace brellix::platform
