// The Wayland grab against a compositor of the test's own (FakeCompositor)
// that shows what a real one does only now and then: every readable buffer
// format, rows bottom first, a format that cannot be read, a "failed"
// answer, an output taken away, the compositor ending. Each trouble is a
// failed grab, never a crash or a hang.
#include <gtest/gtest.h>
#include <wayland-client-protocol.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/wayland/WaylandDisplay.h"
#include "platform/wayland/WaylandPointer.h"
#include "platform/wayland/WaylandScreen.h"
#include "tests/wayland/FakeCompositor.h"
#include "tests/wayland/wayland_session.h"

namespace brellix {
namespace {

using platform::CaptureResult;
using platform::MouseEventFlag;
using platform::WaylandDisplay;
using platform::WaylandPointer;
using platform::WaylandScreen;
using test::FakeCompositor;

class WaylandFailuresTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The fake's socket goes where clients look for it.
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
      static char dir[] = "/tmp/brellix-fake-XXXXXX";
      setenv("XDG_RUNTIME_DIR", mkdtemp(dir), 1);
    }
  }

  std::shared_ptr<WaylandDisplay> Connect(const FakeCompositor& fake) {
    std::string error;
    auto display = WaylandDisplay::Connect(fake.SocketName(), error);
    EXPECT_TRUE(display) << error;
    return display;
  }

  // A grab of (x, y, width, height) as a picture, with its result.
  static CaptureResult Grab(WaylandScreen& screen, int x, int y, int width, int height,
                            test::Picture& picture) {
    const int32_t lineBytes = ((width * 24 + 31) / 32) * 4;
    std::vector<uint8_t> bits(static_cast<size_t>(lineBytes) * height);
    const CaptureResult result = screen.Capture(x, y, width, height, bits.data(), lineBytes);
    picture = test::FromRows(bits, width, height, lineBytes);
    return result;
  }
};

TEST_F(WaylandFailuresTest, EveryReadableFormatGivesTheFramesPixels) {
  const uint32_t formats[] = {
      WL_SHM_FORMAT_ARGB8888,    WL_SHM_FORMAT_XRGB8888,    WL_SHM_FORMAT_ABGR8888,
      WL_SHM_FORMAT_XBGR8888,    WL_SHM_FORMAT_RGBA8888,    WL_SHM_FORMAT_RGBX8888,
      WL_SHM_FORMAT_BGRA8888,    WL_SHM_FORMAT_BGRX8888,    WL_SHM_FORMAT_ARGB2101010,
      WL_SHM_FORMAT_XRGB2101010, WL_SHM_FORMAT_ABGR2101010, WL_SHM_FORMAT_XBGR2101010,
      WL_SHM_FORMAT_RGBA1010102, WL_SHM_FORMAT_RGBX1010102, WL_SHM_FORMAT_BGRA1010102,
      WL_SHM_FORMAT_BGRX1010102};
  for (uint32_t format : formats) {
    for (bool yInvert : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "format " << std::hex << format << (yInvert ? " y-inverted" : ""));
      FakeCompositor fake({64, 48, {format}, yInvert, false});
      ASSERT_FALSE(fake.SocketName().empty());
      auto display = Connect(fake);
      ASSERT_TRUE(display);
      WaylandScreen screen(display);
      ASSERT_EQ(screen.ScreenWidth(), 64);
      // The whole output, and a region of it.
      for (const auto& [x, y, w, h] : {std::array{0, 0, 64, 48}, std::array{5, 7, 21, 13}}) {
        test::Picture picture;
        ASSERT_EQ(Grab(screen, x, y, w, h, picture), CaptureResult::Ok) << screen.LastProblem();
        int wrong = 0;
        for (int py = 0; py < h; ++py) {
          for (int px = 0; px < w; ++px) {
            if (picture.At(px, py) != FakeCompositor::Pixel(x + px, y + py)) ++wrong;
          }
        }
        EXPECT_EQ(wrong, 0) << "region " << x << ", " << y;
      }
    }
  }
}

TEST_F(WaylandFailuresTest, AFormatThatCannotBeReadIsAFailedGrab) {
  FakeCompositor fake({64, 48, {WL_SHM_FORMAT_RGB565}, false, false});
  auto display = Connect(fake);
  ASSERT_TRUE(display);
  WaylandScreen screen(display);
  test::Picture picture;
  EXPECT_EQ(Grab(screen, 0, 0, 10, 10, picture), CaptureResult::ExtractFailed);
  EXPECT_NE(screen.LastProblem().find("no readable buffer format"), std::string::npos)
      << screen.LastProblem();
  // Among several offers the first readable one serves.
  FakeCompositor mixed({64, 48, {WL_SHM_FORMAT_RGB565, WL_SHM_FORMAT_XBGR8888}, false, false});
  auto mixedDisplay = Connect(mixed);
  ASSERT_TRUE(mixedDisplay);
  WaylandScreen mixedScreen(mixedDisplay);
  EXPECT_EQ(Grab(mixedScreen, 0, 0, 10, 10, picture), CaptureResult::Ok)
      << mixedScreen.LastProblem();
  EXPECT_EQ(picture.At(9, 9), FakeCompositor::Pixel(9, 9));
}

TEST_F(WaylandFailuresTest, TheCompositorsFailedAnswerIsAFailedGrab) {
  FakeCompositor fake({64, 48, {}, false, true});
  auto display = Connect(fake);
  ASSERT_TRUE(display);
  WaylandScreen screen(display);
  test::Picture picture;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Grab(screen, 0, 0, 64, 48, picture), CaptureResult::CaptureFailed);
    EXPECT_EQ(screen.LastProblem(), "the compositor failed the capture");
  }
  EXPECT_FALSE(display->Broken());
}

// The output taken away, or the compositor ending, after a grab that worked:
// every grab after that fails, nothing more is asked of the compositor, and
// the pointer's moves and clicks into nothing answer false.
TEST_F(WaylandFailuresTest, AnOutputThatDisappearsOrTheCompositorEndingGivesFailedGrabs) {
  struct Case {
    const char* name;
    bool endCompositor;  // else take the output away
    const char* problem;
  };
  const Case cases[] = {
      {"output taken away", false, "the output is gone"},
      {"compositor ended", true, "the Wayland compositor has ended"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fake = std::make_unique<FakeCompositor>(FakeCompositor::Settings{});
    auto display = Connect(*fake);
    ASSERT_TRUE(display);
    WaylandScreen screen(display);
    std::string error;
    auto pointer = WaylandPointer::Create(display, error);
    ASSERT_TRUE(pointer) << error;
    test::Picture picture;
    ASSERT_EQ(Grab(screen, 0, 0, 64, 48, picture), CaptureResult::Ok) << screen.LastProblem();
    const int captures = fake->Captures();

    if (c.endCompositor) {
      fake.reset();
    } else {
      fake->RemoveOutput();
    }
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(Grab(screen, 0, 0, 64, 48, picture),
                c.endCompositor ? CaptureResult::DesktopLost : CaptureResult::CaptureFailed);
      EXPECT_EQ(screen.LastProblem(), c.problem);
      EXPECT_EQ(screen.LostReason(), c.endCompositor ? c.problem : "");
    }
    if (fake) {
      EXPECT_EQ(fake->Captures(), captures);
    }
    const bool moved = pointer->SetCursorPos(10, 10);
    const bool pressed = pointer->MouseEvent(MouseEventFlag::LeftDown);
    const bool released = pointer->MouseEvent(MouseEventFlag::LeftUp);
    EXPECT_EQ(display->Broken(), c.endCompositor);
    if (c.endCompositor) {
      // Input into nothing is refused, never reported as delivered.
      EXPECT_FALSE(moved);
      EXPECT_FALSE(pressed);
      EXPECT_FALSE(released);
    }
  }
}

}  // namespace
}  // namespace brellix
