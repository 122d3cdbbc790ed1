// Every trouble of a Wayland grab is a failed grab, never a crash or a hang:
// a buffer format the service cannot read, the compositor's "failed" answer,
// an output that disappears, the compositor going away. Each runs on the
// headless sway of this executable's own session, in this order: the last
// one ends sway.
#include <gtest/gtest.h>
#include <wayland-client-protocol.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/wayland/WaylandDisplay.h"
#include "platform/wayland/WaylandPointer.h"
#include "platform/wayland/WaylandScreen.h"
#include "tests/wayland/wayland_session.h"

namespace brellix {
namespace {

using platform::CaptureResult;
using platform::MouseEventFlag;
using platform::WaylandDisplay;
using platform::WaylandPointer;
using platform::WaylandScreen;

// A small grab: 40 x 30 pixels at (10, 10).
CaptureResult SmallGrab(WaylandScreen& screen) {
  std::vector<uint8_t> bits(120 * 30);
  return screen.Capture(10, 10, 40, 30, bits.data(), 120);
}

std::shared_ptr<WaylandDisplay> Connect() {
  std::string error;
  auto display = WaylandDisplay::Connect({}, error);
  EXPECT_TRUE(display) << error;
  return display;
}

TEST(WaylandFailuresTest, AnUnreadableBufferFormatIsAFailedGrab) {
  auto display = Connect();
  ASSERT_TRUE(display);
  WaylandScreen screen(display);
  // As a compositor would that offers only formats outside the 32-bit RGB
  // ones.
  screen.AcceptOnlyFormats({WL_SHM_FORMAT_RGB565});
  EXPECT_EQ(SmallGrab(screen), CaptureResult::ExtractFailed);
  EXPECT_NE(screen.LastProblem().find("no readable buffer format"), std::string::npos)
      << screen.LastProblem();
  // Nothing broke: with every readable format the next grab works.
  screen.AcceptOnlyFormats({});
  EXPECT_EQ(SmallGrab(screen), CaptureResult::Ok) << screen.LastProblem();
}

TEST(WaylandFailuresTest, TheCompositorsFailedAnswerIsAFailedGrab) {
  auto display = Connect();
  ASSERT_TRUE(display);
  WaylandScreen screen(display);
  ASSERT_EQ(SmallGrab(screen), CaptureResult::Ok) << screen.LastProblem();
  // A switched-off output stays in the layout, but nothing can be copied
  // from it: the compositor answers the capture with "failed".
  ASSERT_TRUE(test::Sway("output HEADLESS-1 dpms off"));
  EXPECT_EQ(SmallGrab(screen), CaptureResult::CaptureFailed);
  EXPECT_EQ(screen.LastProblem(), "the compositor failed the capture");
  ASSERT_TRUE(test::Sway("output HEADLESS-1 dpms on"));
  EXPECT_EQ(SmallGrab(screen), CaptureResult::Ok) << screen.LastProblem();
}

TEST(WaylandFailuresTest, AnOutputThatDisappearsGivesFailedGrabs) {
  // A second output takes the layout's origin and so becomes the primary.
  ASSERT_TRUE(test::Sway("create_output"));
  ASSERT_TRUE(test::Sway("output HEADLESS-1 position 1920 0"));
  ASSERT_TRUE(test::Sway("output HEADLESS-2 position 0 0 resolution 800x600"));
  auto display = Connect();
  ASSERT_TRUE(display);
  WaylandScreen screen(display);
  ASSERT_EQ(screen.ScreenWidth(), 800);
  ASSERT_EQ(SmallGrab(screen), CaptureResult::Ok) << screen.LastProblem();
  std::string error;
  auto pointer = WaylandPointer::Create(display, error);
  ASSERT_TRUE(pointer) << error;

  ASSERT_TRUE(test::Sway("output HEADLESS-2 disable"));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(SmallGrab(screen), CaptureResult::CaptureFailed);
    EXPECT_FALSE(screen.LastProblem().empty());
  }
  // The pointer on the lost output moves and clicks into nothing.
  pointer->SetCursorPos(100, 100);
  pointer->MouseEvent(MouseEventFlag::LeftDown);
  pointer->MouseEvent(MouseEventFlag::LeftUp);
  EXPECT_FALSE(display->Broken());
  ASSERT_TRUE(test::Sway("output HEADLESS-1 position 0 0"));
}

TEST(WaylandFailuresTest, TheCompositorGoingAwayGivesFailedGrabs) {
  auto display = Connect();
  ASSERT_TRUE(display);
  WaylandScreen screen(display);
  std::string error;
  auto pointer = WaylandPointer::Create(display, error);
  ASSERT_TRUE(pointer) << error;
  ASSERT_EQ(SmallGrab(screen), CaptureResult::Ok) << screen.LastProblem();

  test::Shell("swaymsg exit >/dev/null 2>&1");
  const auto start = std::chrono::steady_clock::now();
  CaptureResult result = CaptureResult::Ok;
  for (int i = 0; i < 100 && result == CaptureResult::Ok; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    result = SmallGrab(screen);
  }
  EXPECT_EQ(result, CaptureResult::CaptureFailed);
  EXPECT_EQ(SmallGrab(screen), CaptureResult::CaptureFailed);
  EXPECT_EQ(screen.LastProblem(), "the connection to the compositor is lost");
  pointer->SetCursorPos(5, 5);
  pointer->MouseEvent(MouseEventFlag::RightDown);
  pointer->MouseEvent(MouseEventFlag::RightUp);
  EXPECT_TRUE(display->Broken());
  // No new connection either, and it says so.
  EXPECT_FALSE(WaylandDisplay::Connect({}, error));
  EXPECT_FALSE(error.empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace brellix
