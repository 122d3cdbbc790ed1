// GNOME's desktop services on headless mutter: the chooser picks them, the
// grab of a native Wayland window equals its pixels and an independent frame
// of the same screen taken by GStreamer's PipeWire source, clicks reach the
// window where they were aimed, and brellix-find --click finds and clicks
// the window's picture. Runs inside scripts/gnomesession.sh.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/uMouseClick.h"
#include "platform/Native.h"
#include "platform/NativeDesktop.h"
#include "platform/gnome/MutterScreen.h"
#include "platform/gnome/MutterSession.h"
#include "platform/gnome/PipeWireFrames.h"
#include "tests/gnome/gnome_session.h"
#include "tests/support/BmpFixtures.h"
#include "tests/wayland/WaylandTarget.h"

namespace brellix {
namespace {

using test::Picture;

constexpr int kTargetWidth = 240;
constexpr int kTargetHeight = 160;

class GnomeServices : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    s_screen = platform::CreateNativeScreen(error).release();
    if (s_screen != nullptr) s_pointer = platform::CreateNativePointer(error).release();
    s_error = error;
  }
  static void TearDownTestSuite() {
    delete s_pointer;
    delete s_screen;
    s_pointer = nullptr;
    s_screen = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(platform::ChooseDesktop().Kind, platform::DesktopKind::Mutter)
        << "not on mutter: " << s_error;
    ASSERT_NE(s_screen, nullptr) << s_error;
    ASSERT_NE(s_pointer, nullptr) << s_error;
  }

  // The grab of a rectangle as a picture; empty when the grab failed.
  static Picture Grab(int left, int top, int width, int height) {
    const int lineBytes = (width * 3 + 3) / 4 * 4;
    std::vector<uint8_t> bits(static_cast<size_t>(lineBytes) * height, 0xaa);
    if (s_screen->Capture(left, top, width, height, bits.data(), lineBytes) !=
        platform::CaptureResult::Ok) {
      return {};
    }
    return test::FromRows(bits, width, height, lineBytes);
  }

  // Where the screen shows a test window now; false when it shows none.
  static bool Find(int& x, int& y) {
    const Picture screen = Grab(0, 0, s_screen->ScreenWidth(), s_screen->ScreenHeight());
    return !screen.Pixels.empty() && test::FindTargetWindow(screen, x, y);
  }

  // The window's place on the screen, once mutter shows it there steadily.
  static bool Locate(int& x, int& y) {
    int lastX = -1, lastY = -1;
    for (int i = 0; i < 100; ++i) {
      if (Find(x, y)) {
        if (x == lastX && y == lastY) return true;
        lastX = x;
        lastY = y;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // Each test's window has gone from the screen before the next one shows,
  // so that no test finds the window of the one before.
  void TearDown() override {
    int x = 0, y = 0;
    for (int i = 0; i < 50 && Find(x, y); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  static platform::IScreenCapture* s_screen;
  static platform::IPointer* s_pointer;
  static std::string s_error;
};

platform::IScreenCapture* GnomeServices::s_screen = nullptr;
platform::IPointer* GnomeServices::s_pointer = nullptr;
std::string GnomeServices::s_error;

TEST_F(GnomeServices, GrabEqualsTheWindowAndAnIndependentFrame) {
  EXPECT_EQ(s_screen->ScreenWidth(), 1920);
  EXPECT_EQ(s_screen->ScreenHeight(), 1080);
  test::MutterTarget target("brellix.gnome.grab", kTargetWidth, kTargetHeight);
  ASSERT_TRUE(target.Ready()) << target.Error();
  int wx = 0, wy = 0;
  ASSERT_TRUE(Locate(wx, wy)) << "the window does not show";

  // The same screen through a session of its own, read by GStreamer.
  std::string error;
  auto other = platform::MutterSession::Start(error);
  ASSERT_TRUE(other) << error;
  Picture reference;
  ASSERT_TRUE(
      test::PipeWireSourceFrame(other->NodeId(), other->Width(), other->Height(), reference, error))
      << error;
  int rx = 0, ry = 0;
  ASSERT_TRUE(test::FindTargetWindow(reference, rx, ry));
  EXPECT_EQ(rx, wx);
  EXPECT_EQ(ry, wy);

  struct Case {
    const char* name;
    int left, top, width, height;
  };
  const int W = 1920, H = 1080;
  const Case cases[] = {
      {"the window", wx, wy, kTargetWidth, kTargetHeight},
      {"inside the window", wx + 13, wy + 7, 50, 41},
      {"one pixel", wx + 5, wy + 9, 1, 1},
      {"the whole screen", 0, 0, W, H},
      {"over the top-left corner", -7, -5, 30, 20},
      {"over the bottom-right corner", W - 11, H - 6, 25, 17},
      {"wholly outside", W + 10, 3, 8, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture grab = Grab(c.left, c.top, c.width, c.height);
    ASSERT_EQ(grab.Pixels.size(), static_cast<size_t>(c.width) * c.height);
    int wrong = 0;
    for (int y = 0; y < c.height && wrong < 5; ++y) {
      for (int x = 0; x < c.width && wrong < 5; ++x) {
        const int sx = c.left + x, sy = c.top + y;
        const bool onScreen = sx >= 0 && sy >= 0 && sx < W && sy < H;
        uint32_t want = onScreen ? reference.At(sx, sy) : 0;
        if (onScreen && sx >= wx && sy >= wy && sx < wx + kTargetWidth && sy < wy + kTargetHeight) {
          EXPECT_EQ(want, test::WaylandTargetPixel(sx - wx, sy - wy));
        }
        if (grab.At(x, y) != want) {
          ++wrong;
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << grab.At(x, y)
                        << " instead of " << want;
        }
      }
    }
  }
}

TEST_F(GnomeServices, ClicksReachTheWindowAtTheirPlace) {
  test::MutterTarget target("brellix.gnome.clicks", kTargetWidth, kTargetHeight);
  ASSERT_TRUE(target.Ready()) << target.Error();
  int wx = 0, wy = 0;
  ASSERT_TRUE(Locate(wx, wy)) << "the window does not show";

  struct Case {
    const char* name;
    int32_t button;  // as a click definition's MouseButton
    int32_t action;  // 0 single, 1 double
    int x, y;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"left", 0, 0, 37, 21, {"press 1 37 21", "release 1 37 21"}},
      {"right", 1, 0, 150, 90, {"press 2 150 90", "release 2 150 90"}},
      {"middle", 2, 0, 3, 140, {"press 4 3 140", "release 4 3 140"}},
      {"double left",
       0,
       1,
       200,
       12,
       // A window sees the second press both as a press and as a double click.
       {"press 1 200 12", "release 1 200 12", "press 1 200 12", "double 1 200 12",
        "release 1 200 12"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Away from the window first, so that each click enters it afresh.
    s_pointer->SetCursorPos(wx + kTargetWidth + 300, wy + kTargetHeight + 200);
    s_pointer->SetCursorPos(wx + c.x, wy + c.y);
    EXPECT_EQ(s_pointer->GetCursorPos(), (TPoint{wx + c.x, wy + c.y}));
    SendMouseAction(*s_pointer, c.button, c.action);
    EXPECT_EQ(target.LinesUntilQuiet(), c.lines);
    // Apart from the next case's clicks, so that none make a double click.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
  }
}

TEST_F(GnomeServices, FindClicksTheWindowsPicture) {
  test::MutterTarget target("brellix.gnome.find", kTargetWidth, kTargetHeight);
  ASSERT_TRUE(target.Ready()) << target.Error();
  int wx = 0, wy = 0;
  ASSERT_TRUE(Locate(wx, wy)) << "the window does not show";

  // A piece of the window as a picture file: 40 x 30 from (60, 50).
  const int pw = 40, ph = 30, px = 60, py = 50;
  std::vector<uint32_t> pixels;
  for (int y = 0; y < ph; ++y) {
    for (int x = 0; x < pw; ++x) pixels.push_back(test::WaylandTargetPixel(px + x, py + y));
  }
  const std::vector<uint8_t> bmp = test::BmpOf(pw, ph, pixels);
  char path[] = "/tmp/brellix-gnome-find-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bmp.data(), bmp.size()), static_cast<ssize_t>(bmp.size()));
  close(fd);

  const test::Outcome found = test::RunProgram({BRELLIX_FIND_PATH, "--click", "left", path});
  unlink(path);
  EXPECT_EQ(found.Status, 0) << found.Err;
  const int cx = px + pw / 2, cy = py + ph / 2;
  EXPECT_EQ(found.Out, std::to_string(wx + cx) + " " + std::to_string(wy + cy) + "\n");
  const std::string at = " 1 " + std::to_string(cx) + " " + std::to_string(cy);
  EXPECT_EQ(target.LinesUntilQuiet(), (std::vector<std::string>{"press" + at, "release" + at}));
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
