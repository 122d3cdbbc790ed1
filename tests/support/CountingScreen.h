#pragma once

// A screen service that counts the grabs (Capture and GrabRows) and passes
// everything through to the real one: the damage tests ask whether a finder
// grabbed again for its answer.

#include <cstdint>

#include "platform/ScreenCapture.h"

namespace brellix::test {

class CountingScreen : public platform::IScreenCapture {
 public:
  explicit CountingScreen(platform::IScreenCapture& screen) : m_screen(screen) {}
  int32_t ScreenWidth() const override { return m_screen.ScreenWidth(); }
  int32_t ScreenHeight() const override { return m_screen.ScreenHeight(); }
  platform::CaptureResult Capture(int32_t left, int32_t top, int32_t width, int32_t height,
                                  uint8_t* bits, int32_t lineBytes) override {
    ++grabs;
    return m_screen.Capture(left, top, width, height, bits, lineBytes);
  }
  uint64_t GrabRows(int32_t left, int32_t top, int32_t width, int32_t height) override {
    ++grabs;
    return m_screen.GrabRows(left, top, width, height);
  }
  bool ConvertGrabbedRows(uint64_t grab, int32_t first, int32_t last, int32_t left, int32_t count,
                          uint8_t* bits, int32_t lineBytes) override {
    return m_screen.ConvertGrabbedRows(grab, first, last, left, count, bits, lineBytes);
  }
  const uint8_t* GrabbedRow32(uint64_t grab, int32_t row) override {
    return m_screen.GrabbedRow32(grab, row);
  }
  uint64_t DamageStamp() override { return m_screen.DamageStamp(); }
  bool UnchangedSince(uint64_t stamp, int32_t left, int32_t top, int32_t width,
                      int32_t height) override {
    return m_screen.UnchangedSince(stamp, left, top, width, height);
  }
  int grabs = 0;

 private:
  platform::IScreenCapture& m_screen;
};

}  // namespace brellix::test
