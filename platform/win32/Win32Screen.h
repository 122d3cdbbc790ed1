#pragma once

#include <cstdint>

struct HDC__;
struct HBITMAP__;

#include "platform/ScreenCapture.h"

namespace brellix::platform {

// The primary screen through GDI: the screen's device context is copied into a
// memory bitmap and read back as 24-bit bottom-up rows, straight into the
// caller's pixel memory. The size is read once, when the service is made.
// The memory device context and the bitmap are kept from one grab to the
// next (a new bitmap only for a new size); the screen's own device context is
// taken and released around each grab.
class Win32Screen : public IScreenCapture {
 public:
  Win32Screen();
  ~Win32Screen() override;
  Win32Screen(const Win32Screen&) = delete;
  Win32Screen& operator=(const Win32Screen&) = delete;

  int32_t ScreenWidth() const override { return m_width; }
  int32_t ScreenHeight() const override { return m_height; }
  CaptureResult Capture(int32_t left, int32_t top, int32_t width, int32_t height, uint8_t* bits,
                        int32_t lineBytes) override;

 private:
  // Makes sure a memory context and a bitmap of this size are at hand.
  bool Prepare(HDC__* screen, int32_t width, int32_t height);
  void Release();

  int32_t m_width;
  int32_t m_height;
  HDC__* m_memory = nullptr;
  HBITMAP__* m_bitmap = nullptr;
  int32_t m_bitmapWidth = 0;
  int32_t m_bitmapHeight = 0;
};

}  // namespace brellix::platform
