#pragma once

#include "image/BitmapData.h"
#include "platform/ScreenCapture.h"

namespace brellix {

// A screen whose content is a picture: a screenshot read from a BMP file
// plays the primary screen. Its size is the picture's; a grab crops from it
// and fills what lies beyond it with black, as a real screen does.
class TBitmapScreen : public platform::IScreenCapture {
 public:
  // The picture stays the caller's and must outlive the screen.
  explicit TBitmapScreen(const TBDBitmapData& Picture) : m_picture(Picture) {}

  int32_t ScreenWidth() const override;
  int32_t ScreenHeight() const override;
  platform::CaptureResult Capture(int32_t left, int32_t top, int32_t width, int32_t height,
                                  uint8_t* bits, int32_t lineBytes) override;

 private:
  const TBDBitmapData& m_picture;
};

}  // namespace brellix
