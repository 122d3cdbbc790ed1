// A screen that could not be seen is no "not found": the finder tells a
// desktop that is gone for good from a grab that merely failed, and from a
// picture that is not there.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/uFunction.h"
#include "image/BitmapData.h"
#include "platform/RenewingDesktop.h"
#include "platform/fake/FakePointer.h"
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

// The program's services after a loss: the search that finds the desktop
// lost reports it, the next one opens new services and sees their screen;
// while they cannot be opened, every search reports the loss again and the
// pointer refuses.
// A screen that notes when it is closed.
class NotingScreen : public FakeScreen {
 public:
  explicit NotingScreen(bool& closed) : FakeScreen(64, 48, 0x808080), m_closed(closed) {}
  ~NotingScreen() override { m_closed = true; }

 private:
  bool& m_closed;
};

TEST(FinderLostDesktop, TheSearchAfterALossOpensNewServices) {
  bool firstClosed = false;
  auto first = std::make_unique<NotingScreen>(firstClosed);
  FakeScreen* firstScreen = first.get();
  bool openable = false;
  int opened = 0;
  platform::RenewingDesktop desktop(
      std::move(first), std::make_unique<platform::FakePointer>(),
      [&](std::unique_ptr<platform::IScreenCapture>& screen,
          std::unique_ptr<platform::IPointer>& pointer, std::string& error) {
        // The lost services are closed before new ones open: GNOME gives a
        // new stream no frame of a still screen while the old one is open.
        EXPECT_TRUE(firstClosed);
        if (!openable) {
          error = "no session";
          return false;
        }
        ++opened;
        auto fresh = std::make_unique<FakeScreen>(64, 48, 0x808080);
        fresh->SetPixel(10, 12, 0xff0000);  // red
        screen = std::move(fresh);
        pointer = std::make_unique<platform::FakePointer>();
        return true;
      });
  TPointFinder finder;
  TPoint point{};
  FindColorPoint(finder, desktop.Screen(), "clRed", 0, 0, 64, 48, 100, point);
  EXPECT_EQ(point, kNotFound);
  EXPECT_TRUE(finder.DesktopLost().empty());

  firstScreen->LoseDesktop("GNOME has ended the screen sharing");
  for (int i = 0; i < 2; ++i) {
    FindColorPoint(finder, desktop.Screen(), "clRed", 0, 0, 64, 48, 100, point);
    EXPECT_EQ(point, kNotFound);
    EXPECT_EQ(finder.DesktopLost(), "GNOME has ended the screen sharing");
    EXPECT_FALSE(desktop.Pointer().SetCursorPos(1, 1));
  }
  EXPECT_EQ(opened, 0);

  openable = true;
  FindColorPoint(finder, desktop.Screen(), "clRed", 0, 0, 64, 48, 100, point);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(desktop.Renewals(), 1);
  EXPECT_TRUE(finder.DesktopLost().empty());
  EXPECT_EQ(point, (TPoint{10, 12}));
  EXPECT_TRUE(desktop.Pointer().SetCursorPos(10, 12));
}

}  // namespace
}  // namespace brellix
