#pragma once

// The checks that the GNOME and KDE tests make alike, on a wayland_target
// window that the desktop placed at (wx, wy): grabs against an independent
// picture of the screen, clicks of every kind, and brellix-find --click.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/uMouseClick.h"
#include "platform/Native.h"
#include "platform/NativeDesktop.h"
#include "platform/Pointer.h"
#include "platform/ScreenCapture.h"
#include "tests/gnome/gnome_session.h"
#include "tests/support/BmpFixtures.h"
#include "tests/wayland/WaylandTarget.h"

namespace brellix::test {

constexpr int kTargetWidth = 240;
constexpr int kTargetHeight = 160;

// Grabs of the window, of pieces of it and of rectangles over the screen's
// edges equal `reference` (the whole screen), black beyond the screen, and
// the window's own pixels where it lies.
inline void ExpectGrabsMatch(platform::IScreenCapture& screen, const Picture& reference, int wx,
                             int wy) {
  struct Case {
    const char* name;
    int left, top, width, height;
  };
  const int W = screen.ScreenWidth(), H = screen.ScreenHeight();
  ASSERT_EQ(reference.Width, W);
  ASSERT_EQ(reference.Height, H);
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
    const Picture grab = GrabPicture(screen, c.left, c.top, c.width, c.height);
    ASSERT_EQ(grab.Pixels.size(), static_cast<size_t>(c.width) * c.height);
    int wrong = 0;
    for (int y = 0; y < c.height && wrong < 5; ++y) {
      for (int x = 0; x < c.width && wrong < 5; ++x) {
        const int sx = c.left + x, sy = c.top + y;
        const bool onScreen = sx >= 0 && sy >= 0 && sx < W && sy < H;
        const uint32_t want = onScreen ? reference.At(sx, sy) : 0;
        if (onScreen && sx >= wx && sy >= wy && sx < wx + kTargetWidth && sy < wy + kTargetHeight &&
            want != WaylandTargetPixel(sx - wx, sy - wy)) {
          ++wrong;
          ADD_FAILURE() << "the reference at " << sx << "," << sy << " is not the window's";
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

// Single left, right and middle clicks and a double click, each entering
// the window afresh, reach it where they were aimed.
inline void ExpectClicksArrive(platform::IPointer& pointer, DesktopTarget& target, int wx, int wy) {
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
    pointer.SetCursorPos(wx + kTargetWidth + 300, wy + kTargetHeight + 200);
    pointer.SetCursorPos(wx + c.x, wy + c.y);
    EXPECT_EQ(pointer.GetCursorPos(), (TPoint{wx + c.x, wy + c.y}));
    SendMouseAction(pointer, c.button, c.action);
    EXPECT_EQ(target.LinesUntilQuiet(), c.lines);
    // Apart from the next case's clicks, so that none make a double click.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
  }
}

// `findPath` --click left, given a piece of the window as a picture file,
// prints its centre on the screen and clicks there.
inline void ExpectFindClicks(const std::string& findPath, DesktopTarget& target, int wx, int wy) {
  const int pw = 40, ph = 30, px = 60, py = 50;
  std::vector<uint32_t> pixels;
  for (int y = 0; y < ph; ++y) {
    for (int x = 0; x < pw; ++x) pixels.push_back(WaylandTargetPixel(px + x, py + y));
  }
  const std::vector<uint8_t> bmp = BmpOf(pw, ph, pixels);
  char path[] = "/tmp/brellix-desktop-find-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bmp.data(), bmp.size()), static_cast<ssize_t>(bmp.size()));
  close(fd);
  const Outcome found = RunProgram({findPath, "--click", "left", path});
  unlink(path);
  EXPECT_EQ(found.Status, 0) << found.Err;
  const int cx = px + pw / 2, cy = py + ph / 2;
  EXPECT_EQ(found.Out, std::to_string(wx + cx) + " " + std::to_string(wy + cy) + "\n");
  const std::string at = " 1 " + std::to_string(cx) + " " + std::to_string(cy);
  EXPECT_EQ(target.LinesUntilQuiet(), (std::vector<std::string>{"press" + at, "release" + at}));
}

// A suite on the screen and pointer services that the session chose, made
// once for the suite; each test first checks that the chooser took `Kind`,
// named `name` in the failure, and ends once the target window is gone.
template <platform::DesktopKind Kind>
class NativeServicesTest : public ::testing::Test {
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
    ASSERT_EQ(platform::ChooseDesktop().Kind, Kind) << "not on the expected desktop: " << s_error;
    ASSERT_NE(s_screen, nullptr) << s_error;
    ASSERT_NE(s_pointer, nullptr) << s_error;
  }
  void TearDown() override {
    if (s_screen != nullptr) AwaitNoTargetWindow(*s_screen);
  }

  inline static platform::IScreenCapture* s_screen = nullptr;
  inline static platform::IPointer* s_pointer = nullptr;
  inline static std::string s_error;
};

}  // namespace brellix::test
