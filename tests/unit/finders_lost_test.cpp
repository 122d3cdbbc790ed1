// A screen that could not be seen is no "not found": the finder tells a
// desktop that is gone for good from a grab that merely failed, and from a
// picture that is not there.
#include <gtest/gtest.h>

#include <string>

#include "engine/uFunction.h"
#include "image/BitmapData.h"
#include "platform/fake/FakeScreen.h"

namespace brellix {
namespace {

using platform::CaptureResult;
using platform::FakeScreen;

TEST(FinderLostDesktop, ALostDesktopIsToldApartFromNotFoundAndAFailedGrab) {
  TBDBitmapData picture;
  ASSERT_TRUE(picture.SetSize(2, 2));
  for (int i = 0; i < picture.DataSize(); ++i) picture.Bits()[i] = 0x11;
  const struct {
    const char* what;
    bool lose;
    CaptureResult result;  // forced unless lost
    std::string lost;
  } cases[] = {
      {"picture not there", false, CaptureResult::Ok, ""},
      {"grab failed", false, CaptureResult::CaptureFailed, ""},
      {"desktop lost", true, CaptureResult::Ok, "the Wayland compositor has ended"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeScreen screen(64, 48, 0x808080);
    TPointFinder finder;
    TPoint point{};
    FindPicturePoint(finder, screen, &picture, 0, 0, 64, 48, 100, point);
    EXPECT_TRUE(finder.DesktopLost().empty());
    if (c.lose) {
      screen.LoseDesktop("the Wayland compositor has ended");
    } else {
      screen.FailCapturesWith(c.result);
    }
    screen.FillRect(0, 0, 64, 48, 0x808081);  // the next search must grab
    FindPicturePoint(finder, screen, &picture, 0, 0, 64, 48, 100, point);
    EXPECT_EQ(point, kNotFound);
    EXPECT_EQ(finder.DesktopLost(), c.lost);
    FindColorPoint(finder, screen, "clRed", 0, 0, 64, 48, 100, point);
    EXPECT_EQ(point, kNotFound);
    EXPECT_EQ(finder.DesktopLost(), c.lost);
  }
}

}  // namespace
}  // namespace brellix
