// GNOME's desktop services on headless mutter: the chooser picks them, the
// grab of a native Wayland window equals its pixels and an independent frame
// of the same screen taken by GStreamer's PipeWire source, clicks reach the
// window where they were aimed, and brellix-find --click finds and clicks
// the window's picture. Runs inside scripts/gnomesession.sh.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/uMouseClick.h"
#include "platform/Native.h"
#include "platform/NativeDesktop.h"
#include "platform/gnome/CastPointer.h"
#include "platform/gnome/CastScreen.h"
#include "platform/gnome/MutterSession.h"
#include "platform/gnome/PipeWireFrames.h"
#include "tests/gnome/DesktopChecks.h"

namespace brellix {
namespace {

using test::Picture;

using GnomeServices = test::NativeServicesTest<platform::DesktopKind::Mutter>;

TEST_F(GnomeServices, GrabEqualsTheWindowAndAnIndependentFrame) {
  EXPECT_EQ(s_screen->ScreenWidth(), 1920);
  EXPECT_EQ(s_screen->ScreenHeight(), 1080);
  test::DesktopTarget target("brellix.gnome.grab", test::kTargetWidth, test::kTargetHeight);
  ASSERT_TRUE(target.Ready()) << target.Error();
  int wx = 0, wy = 0;
  ASSERT_TRUE(test::LocateTargetWindow(*s_screen, wx, wy)) << "the window does not show";

  // The same screen through a session of its own, read by GStreamer.
  std::string error;
  auto other = platform::MutterSession::Start(error);
  ASSERT_TRUE(other) << error;
  Picture reference;
  ASSERT_TRUE(
      test::PipeWireSourceFrame(other->NodeId(), other->Width(), other->Height(), reference, error))
      << error;
  test::ExpectGrabsMatch(*s_screen, reference, wx, wy);
}

TEST_F(GnomeServices, ClicksReachTheWindowAtTheirPlace) {
  test::DesktopTarget target("brellix.gnome.clicks", test::kTargetWidth, test::kTargetHeight);
  ASSERT_TRUE(target.Ready()) << target.Error();
  int wx = 0, wy = 0;
  ASSERT_TRUE(test::LocateTargetWindow(*s_screen, wx, wy)) << "the window does not show";
  test::ExpectClicksArrive(*s_pointer, target, wx, wy);
}

// The remote-desktop pointer is the user's own cursor: when the user moves
// it between two clicks on the same point, the second click still lands on
// that point, not where the user left the cursor.
TEST_F(GnomeServices, ASecondClickOnTheSamePointFollowsNoMoveOfTheUser) {
  test::DesktopTarget target("brellix.gnome.user", test::kTargetWidth, test::kTargetHeight);
  ASSERT_TRUE(target.Ready()) << target.Error();
  int wx = 0, wy = 0;
  ASSERT_TRUE(test::LocateTargetWindow(*s_screen, wx, wy)) << "the window does not show";
  std::string error;
  auto user = platform::MutterSession::Start(error);  // the user's hand on the mouse
  ASSERT_TRUE(user) << error;

  const int cx = 70, cy = 40;
  const std::string at = " 1 " + std::to_string(cx) + " " + std::to_string(cy);
  const std::vector<std::string> click{"press" + at, "release" + at};
  ASSERT_TRUE(s_pointer->SetCursorPos(wx + cx, wy + cy));
  ASSERT_TRUE(SendMouseAction(*s_pointer, 0, 0));
  EXPECT_EQ(target.LinesUntilQuiet(), click);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));  // no double click

  ASSERT_TRUE(user->MovePointer(wx + test::kTargetWidth + 300, wy + test::kTargetHeight + 200));
  ASSERT_TRUE(s_pointer->SetCursorPos(wx + cx, wy + cy));
  ASSERT_TRUE(SendMouseAction(*s_pointer, 0, 0));
  EXPECT_EQ(target.LinesUntilQuiet(), click);
}

TEST_F(GnomeServices, FindClicksTheWindowsPicture) {
  test::DesktopTarget target("brellix.gnome.find", test::kTargetWidth, test::kTargetHeight);
  ASSERT_TRUE(target.Ready()) << target.Error();
  int wx = 0, wy = 0;
  ASSERT_TRUE(test::LocateTargetWindow(*s_screen, wx, wy)) << "the window does not show";
  test::ExpectFindClicks(BRELLIX_FIND_PATH, target, wx, wy);
}

// Sharing stopped (as from GNOME Shell's indicator) in the middle of the
// grabs: every grab after it is a lost desktop that names what was lost,
// and a refused click; a new session works again.
TEST(MutterLostDesktop, StoppedSharingIsALostDesktopAndANewSessionWorks) {
  std::string error;
  auto session = platform::MutterSession::Start(error);
  ASSERT_TRUE(session) << error;
  auto screen = platform::CastScreen::Create(session, error);
  ASSERT_TRUE(screen) << error;
  auto pointer = platform::CastPointer::Create(session, error);
  ASSERT_TRUE(pointer) << error;
  std::vector<uint8_t> bits(3 * 16 * 16);
  ASSERT_EQ(screen->Capture(0, 0, 16, 16, bits.data(), 48), platform::CaptureResult::Ok)
      << screen->Problem();

  session->Stop();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(screen->Capture(0, 0, 16, 16, bits.data(), 48), platform::CaptureResult::DesktopLost);
    EXPECT_FALSE(screen->LostReason().empty());
  }
  EXPECT_FALSE(pointer->SetCursorPos(10, 10));
  // As the program renews its services: the lost ones close first, since
  // mutter gives a new stream no frame of a still screen while the old
  // session's stream is open.
  pointer.reset();
  screen.reset();
  session.reset();

  auto again = platform::MutterSession::Start(error);
  ASSERT_TRUE(again) << error;
  auto newScreen = platform::CastScreen::Create(again, error);
  ASSERT_TRUE(newScreen) << error;
  EXPECT_EQ(newScreen->Capture(0, 0, 16, 16, bits.data(), 48), platform::CaptureResult::Ok)
      << newScreen->Problem();
}

TEST(PipeWireFrames, AStreamThatDoesNotExistGivesNoFrameAndNoCrash) {
  std::string error;
  auto frames = platform::PipeWireFrames::Connect(0x7ffffff0u, error);
  ASSERT_TRUE(frames) << error;
  std::string problem;
  bool called = false;
  EXPECT_FALSE(frames->ReadLatest(
      300, [&](const platform::ShmFrame&) { return called = true; }, problem));
  EXPECT_FALSE(called);
  EXPECT_FALSE(problem.empty());
}

}  // namespace
}  // namespace brellix
