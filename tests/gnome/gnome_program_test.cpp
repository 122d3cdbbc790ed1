// The whole program on headless mutter, driven from outside as a user would:
// its window native on Wayland, clicks through mutter's remote-desktop
// pointer on Stop till repeat and Capture Picture and a drag over the picker,
// a counted run of one click started with `brellix --start`, its click at the
// picture's centre in a native Wayland window, and the window back idle. Runs inside
// scripts/gnomesession.sh.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/Native.h"
#include "tests/gnome/DesktopChecks.h"
#include "tests/support/MainWindowPlaces.h"

extern char** environ;

namespace brellix::test {
namespace {

using namespace std::chrono_literals;
using platform::MouseEventFlag;

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return done();
}

// Whether two colours differ by more than the dithering of mutter's
// background, which shifts slightly from frame to frame.
bool Differ(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int ca = static_cast<int>((a >> shift) & 0xff);
    const int cb = static_cast<int>((b >> shift) & 0xff);
    if (ca - cb > 8 || cb - ca > 8) return true;
  }
  return false;
}

// The smallest rectangle holding every pixel that differs between two
// pictures of the screen; false when none does.
bool ChangedBox(const Picture& before, const Picture& after, int& x0, int& y0, int& x1, int& y1) {
  x0 = before.Width;
  y0 = before.Height;
  x1 = -1;
  y1 = -1;
  for (int y = 0; y < before.Height; ++y) {
    for (int x = 0; x < before.Width; ++x) {
      if (!Differ(before.At(x, y), after.At(x, y))) continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  }
  return x1 >= 0;
}

class GnomeProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    m_screen = platform::CreateNativeScreen(error);
    ASSERT_TRUE(m_screen) << error;
    m_pointer = platform::CreateNativePointer(error);
    ASSERT_TRUE(m_pointer) << error;
  }
  void TearDown() override {
    if (m_brellix > 0) {
      RunProgram({BRELLIX_APP_PATH, "--quit"});
      for (int i = 0; i < 50; ++i) {
        if (waitpid(m_brellix, nullptr, WNOHANG) == m_brellix) return;
        std::this_thread::sleep_for(100ms);
      }
      kill(m_brellix, SIGKILL);
      waitpid(m_brellix, nullptr, 0);
    }
  }

  Picture Screen() {
    return GrabPicture(*m_screen, 0, 0, m_screen->ScreenWidth(), m_screen->ScreenHeight());
  }
  bool StartBrellix() {
    // Without decorations of its own, the window's top-left is its menu's.
    setenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1", 1);
    const char* path = BRELLIX_APP_PATH;
    char* argv[] = {const_cast<char*>(path), nullptr};
    return posix_spawn(&m_brellix, path, nullptr, nullptr, argv, environ) == 0;
  }
  void Click(int x, int y) {
    m_pointer->SetCursorPos(x, y);
    m_pointer->MouseEvent(MouseEventFlag::LeftDown);
    m_pointer->MouseEvent(MouseEventFlag::LeftUp);
  }
  void Drag(int fromX, int fromY, int toX, int toY) {
    m_pointer->SetCursorPos(fromX + 5, fromY + 5);
    std::this_thread::sleep_for(100ms);
    m_pointer->SetCursorPos(fromX, fromY);
    m_pointer->MouseEvent(MouseEventFlag::LeftDown);
    for (int step = 1; step <= 4; ++step) {
      m_pointer->SetCursorPos(fromX + (toX - fromX) * step / 4, fromY + (toY - fromY) * step / 4);
      std::this_thread::sleep_for(30ms);
    }
    m_pointer->MouseEvent(MouseEventFlag::LeftUp);
  }

  std::unique_ptr<platform::IScreenCapture> m_screen;
  std::unique_ptr<platform::IPointer> m_pointer;
  pid_t m_brellix = -1;
};

TEST_F(GnomeProgramTest, ACapturedPictureIsClickedInARunOfTheRemoteCommands) {
  DesktopTarget target("brellix.gnome.program", kTargetWidth, kTargetHeight);
  ASSERT_TRUE(target.Ready()) << target.Error();
  int wx = 0, wy = 0;
  ASSERT_TRUE(LocateTargetWindow(*m_screen, wx, wy)) << "the target does not show";

  // The main window is what changes on the screen when the program starts.
  const Picture before = Screen();
  ASSERT_TRUE(StartBrellix());
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  ASSERT_TRUE(WaitFor([&] {
    return ChangedBox(before, Screen(), x0, y0, x1, y1) && x1 - x0 + 1 == kClientWidth;
  })) << "no main window: changes from "
      << x0 << "," << y0 << " to " << x1 << "," << y1;
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(ChangedBox(before, Screen(), x0, y0, x1, y1));
  const int menuHeight = y1 - y0 + 1 - kClientHeight;
  ASSERT_GT(menuHeight, 10);
  ASSERT_LT(menuHeight, 40);
  // A counted run: Stop till repeat, once (the count's default).
  Click(x0 + kRbStopClick.x + 8, y0 + menuHeight + kRbStopClick.y + kRbStopClick.height / 2);
  std::this_thread::sleep_for(500ms);
  const Picture idle = Screen();

  // Capture Picture: the picker covers the screen, the drag over the
  // target's pixels picks the picture, and the window comes back.
  Click(x0 + kBtnBMP.x + kBtnBMP.width / 2, y0 + menuHeight + kBtnBMP.y + kBtnBMP.height / 2);
  // The picker shows the screen as it was, without the main window.
  const int mx = x0 + kBtnStart.x + 5, my = y0 + menuHeight + kBtnStart.y + 5;
  ASSERT_TRUE(WaitFor([&] { return Differ(Screen().At(mx, my), idle.At(mx, my)); }))
      << "the main window did not make way for the picker";
  std::this_thread::sleep_for(800ms);
  // The frozen screen was taken from a frame made after the window went.
  EXPECT_TRUE(Differ(Screen().At(mx, my), idle.At(mx, my)))
      << "the frozen screen shows the main window";
  const int px = wx + 40, py = wy + 30, pw = 48, ph = 32;
  Drag(px, py, px + pw, py + ph);
  ASSERT_TRUE(WaitFor([&] { return Screen().At(wx + 1, wy + 1) == WaylandTargetPixel(1, 1); }))
      << "the picker did not go";
  target.LinesUntilQuiet(300);

  // A run from outside: its first click comes after the first second.
  const Outcome started = RunProgram({BRELLIX_APP_PATH, "--start"});
  EXPECT_EQ(started.Status, 0) << started.Err;
  EXPECT_TRUE(WaitFor([&] { return Differ(Screen().At(mx, my), idle.At(mx, my)); }))
      << "the window stayed during the run";
  const std::string centre =
      std::to_string(px - wx + pw / 2) + " " + std::to_string(py - wy + ph / 2);
  EXPECT_EQ(target.NextLine(20000), "press 1 " + centre);
  EXPECT_EQ(target.NextLine(3000), "release 1 " + centre);

  // The count reached, the run ends by itself: the window comes back idle
  // and no further click follows.
  EXPECT_TRUE(WaitFor([&] {
    const Picture now = Screen();
    return !Differ(now.At(mx, my), idle.At(mx, my));
  })) << "the window did not come back after the counted run";
  EXPECT_EQ(target.NextLine(1500), "");
  const Outcome stopped = RunProgram({BRELLIX_APP_PATH, "--stop"});
  EXPECT_EQ(stopped.Status, 0) << stopped.Err;
}

}  // namespace
}  // namespace brellix::test
