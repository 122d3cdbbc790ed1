#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/KeptGrabGuard.h"
#include "platform/ScreenCapture.h"

namespace brellix::platform {

// A screen whose content a test paints pixel by pixel. Capture crops from it
// exactly as a real screen would, filling what lies beyond it with black.
// GrabRows keeps a copy of a rectangle wholly on the screen, as a real
// screen keeps its own pixels, until the next grab of either kind.
class FakeScreen : public IScreenCapture {
 public:
  FakeScreen(int32_t width, int32_t height, uint32_t fill = 0);

  int32_t ScreenWidth() const override { return m_width; }
  int32_t ScreenHeight() const override { return m_height; }
  CaptureResult Capture(int32_t left, int32_t top, int32_t width, int32_t height, uint8_t* bits,
                        int32_t lineBytes) override;
  uint64_t GrabRows(int32_t left, int32_t top, int32_t width, int32_t height) override;
  bool ConvertGrabbedRows(uint64_t grab, int32_t first, int32_t last, int32_t left, int32_t count,
                          uint8_t* bits, int32_t lineBytes) override;
  const uint8_t* GrabbedRow32(uint64_t grab, int32_t row) override;
  // Grabs of either kind wait for the searches that may read a kept grab,
  // as a real service's do.
  KeptGrabGuard* KeptGrabs() override { return &m_guard; }

  // Pixel values: red in bits 16-23, green 8-15, blue 0-7.
  void SetPixel(int32_t x, int32_t y, uint32_t value);
  uint32_t Pixel(int32_t x, int32_t y) const;
  void FillRect(int32_t left, int32_t top, int32_t width, int32_t height, uint32_t value);

  // The next captures answer this result (Ok by default); GrabRows then
  // answers 0.
  void FailCapturesWith(CaptureResult result) { m_forcedResult = result; }
  // The next captures answer DesktopLost, with `reason` as LostReason.
  void LoseDesktop(std::string reason) {
    m_forcedResult = CaptureResult::DesktopLost;
    m_lostReason = std::move(reason);
  }
  std::string LostReason() const override {
    return m_forcedResult == CaptureResult::DesktopLost ? m_lostReason : std::string();
  }
  // Grabs of either kind.
  int CaptureCount() const { return m_captureCount; }
  // GrabRows answers 0 from now on (false) or again (true).
  void OfferGrabbedRows(bool offer) { m_offerRows = offer; }
  // Pixels that ConvertGrabbedRows wrote.
  int64_t ConvertedPixels() const { return m_convertedPixels; }
  // The grab of GrabRows is gone once GrabbedRow32 has given `rows` rows of
  // it, as when another grab comes while a search reads it; -1: never.
  void LoseGrabAfterRows(int rows) {
    m_rowsBeforeLoss = rows;
    if (rows == 0) m_rowsGrab = 0;
  }
  // Rows that GrabbedRow32 has given.
  int64_t GrabbedRowsGiven() const { return m_rowsGiven; }

 private:
  int32_t m_width;
  int32_t m_height;
  std::vector<uint32_t> m_pixels;
  KeptGrabGuard m_guard;
  CaptureResult m_forcedResult = CaptureResult::Ok;
  std::string m_lostReason;
  int m_captureCount = 0;
  bool m_offerRows = true;
  // The latest grab of GrabRows, while no other grab followed it.
  uint64_t m_grabs = 0;
  uint64_t m_rowsGrab = 0;
  int32_t m_grabWidth = 0;
  int32_t m_grabHeight = 0;
  std::vector<uint32_t> m_grabbed;
  int64_t m_convertedPixels = 0;
  int m_rowsBeforeLoss = -1;
  int64_t m_rowsGiven = 0;
};

}  // namespace brellix::platform
