// The Wayland screen grab and pointer on headless sway: grabs of native
// Wayland windows against grim's pixels, whole and in regions up to and past
// the output's edges; virtual-pointer clicks against a window's own report;
// the hot keys that cannot be had; the desktop the chooser picks.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/HotKeysNative.h"
#include "platform/Native.h"
#include "platform/NativeDesktop.h"
#include "platform/wayland/WaylandDisplay.h"
#include "platform/wayland/WaylandHotKeys.h"
#include "platform/wayland/WaylandPointer.h"
#include "platform/wayland/WaylandScreen.h"
#include "tests/support/BmpFixtures.h"
#include "tests/wayland/WaylandTarget.h"
#include "tests/wayland/wayland_session.h"

namespace brellix {
namespace {

using platform::CaptureResult;
using platform::MouseEventFlag;
using platform::WaylandDisplay;
using platform::WaylandPointer;
using platform::WaylandScreen;
using test::Picture;
using test::TargetProcess;

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

// One window touches the output's right and bottom edges, one its left and
// top edges, so the edges hold pixels that differ from the background.
constexpr int kCornerX = 1720;
constexpr int kCornerY = 880;
// Placed at 1720, 880, a window of this size reaches exactly 1920, 1080, so its pixel (199, 199)
// is the output's last one. A change to one of these numbers needs the others changed with it.
constexpr int kCornerSize = 200;
constexpr int kOriginWidth = 300;
constexpr int kOriginHeight = 200;

// Rows of 24-bit pixels are padded to a multiple of four bytes: width 37 needs 111 bytes and gets
// 112, width 1 needs 3 and gets 4.
int32_t LineBytesOf(int width) {
  return ((width * 24 + 31) / 32) * 4;
}

class WaylandServicesTest : public ::testing::Test {
 protected:
  // Both windows start once and stay up for the whole suite, which saves a process start and a
  // wait per test. A failure to start does not stop anything here; it is kept in the object, and
  // SetUp reads it through Ready().
  static void SetUpTestSuite() {
    s_corner =
        new TargetProcess("brellix-test-corner", kCornerX, kCornerY, kCornerSize, kCornerSize);
    s_origin = new TargetProcess("brellix-test-origin", 0, 0, kOriginWidth, kOriginHeight);
  }
  static void TearDownTestSuite() {
    delete s_corner;
    delete s_origin;
    s_corner = s_origin = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(s_corner->Ready()) << s_corner->Error();
    ASSERT_TRUE(s_origin->Ready()) << s_origin->Error();
    std::string error;
    // The connection is new for each test, while the windows are shared. The screen and the
    // pointer of a test are both built on this one display.
    m_display = WaylandDisplay::Connect({}, error);
    ASSERT_TRUE(m_display) << error;
  }

  // The service's grab of the rectangle as a picture.
  Picture Grab(WaylandScreen& screen, int x, int y, int width, int height) {
    const int32_t lineBytes = LineBytesOf(width);
    // The buffer starts as 0x5a rather than zero, so a pixel that Capture leaves unwritten cannot
    // pass for the black expected beyond the output.
    std::vector<uint8_t> bits(static_cast<size_t>(lineBytes) * height, 0x5a);
    // EXPECT and not ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value. After a failed capture the picture is still built and the test goes on.
    EXPECT_EQ(screen.Capture(x, y, width, height, bits.data(), lineBytes), CaptureResult::Ok)
        << screen.LastProblem();
    return test::FromRows(bits, width, height, lineBytes);
  }

  static TargetProcess* s_corner;
  static TargetProcess* s_origin;
  std::shared_ptr<WaylandDisplay> m_display;
};

TargetProcess* WaylandServicesTest::s_corner = nullptr;
TargetProcess* WaylandServicesTest::s_origin = nullptr;

TEST_F(WaylandServicesTest, TheWholeOutputEqualsGrimsPicture) {
  WaylandScreen screen(m_display);
  ASSERT_EQ(screen.ScreenWidth(), kScreenWidth);
  ASSERT_EQ(screen.ScreenHeight(), kScreenHeight);
  const Picture grab = Grab(screen, 0, 0, kScreenWidth, kScreenHeight);
  Picture grim;
  std::string error;
  ASSERT_TRUE(test::Grim(0, 0, kScreenWidth, kScreenHeight, grim, error)) << error;
  ASSERT_EQ(grab.Width, grim.Width);
  ASSERT_EQ(grab.Height, grim.Height);
  EXPECT_TRUE(grab.Pixels == grim.Pixels);
  // And the windows are really there, at the output's corners.
  EXPECT_EQ(grab.At(0, 0), test::WaylandTargetPixel(0, 0));
  EXPECT_EQ(grab.At(kOriginWidth - 1, kOriginHeight - 1),
            test::WaylandTargetPixel(kOriginWidth - 1, kOriginHeight - 1));
  EXPECT_EQ(grab.At(kScreenWidth - 1, kScreenHeight - 1),
            test::WaylandTargetPixel(kCornerSize - 1, kCornerSize - 1));
}

TEST_F(WaylandServicesTest, RegionsEqualGrimsPixelsAndAreBlackBeyondTheOutput) {
  struct Case {
    const char* name;
    int x, y, width, height;
  };
  // The odd width leaves padding at the row ends: 333 pixels take 999 bytes in a row of 1000. That
  // case spans x 101 to 433 and y 7 to 201, so it crosses the right and bottom edges of the 300 x
  // 200 window.
  const Case cases[] = {
      {"inside the corner window", 1750, 900, 64, 48},
      {"odd sizes across a window's edge", 101, 7, 333, 195},
      {"the output's top-left corner", 0, 0, 37, 23},
      {"the output's bottom-right corner", 1900, 1060, 20, 20},
      {"one pixel at the last corner", 1919, 1079, 1, 1},
      {"past the right and bottom edges", 1880, 1050, 100, 60},
      {"before the left and top edges", -10, -5, 40, 30},
      {"wholly beyond the output", 2000, 100, 10, 10},
  };
  WaylandScreen screen(m_display);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture grab = Grab(screen, c.x, c.y, c.width, c.height);
    // The part of the rectangle that lies on the output, with x1 and y1 exclusive. For 1880, 1050,
    // 100 x 60 it is x 1880 to 1920 and y 1050 to 1080, so 40 x 30 pixels come from grim and the
    // rest must be black.
    const int x0 = std::max(c.x, 0);
    const int y0 = std::max(c.y, 0);
    const int x1 = std::min(c.x + c.width, kScreenWidth);
    const int y1 = std::min(c.y + c.height, kScreenHeight);
    Picture grim;
    std::string error;
    // A rectangle wholly beyond the output clips to nothing: at x 2000, x0 is 2000 and x1 is 1920.
    // Grim is then not asked, its picture stays empty, and the inside test below keeps it from
    // being read.
    if (x0 < x1 && y0 < y1) {
      ASSERT_TRUE(test::Grim(x0, y0, x1 - x0, y1 - y0, grim, error)) << error;
    }
    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const int sx = c.x + x;
        const int sy = c.y + y;
        const bool inside = sx >= x0 && sx < x1 && sy >= y0 && sy < y1;
        // Grim's picture begins at the clipped corner, not at the case's own. With the case at
        // -10, -5, the grab's pixel (10, 5) is the output's (0, 0) and grim's (0, 0).
        const uint32_t expected = inside ? grim.At(sx - x0, sy - y0) : 0u;
        // The count goes up at mismatches alone, since && skips the increment for a matching
        // pixel. The first three are printed and the others just counted, so a wholly wrong grab
        // does not flood the log.
        if (grab.At(x, y) != expected && wrong++ < 3) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << grab.At(x, y)
                        << ", expected " << expected;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(WaylandServicesTest, ClicksReachTheWindowAtTheirPlaceWithTheirButtons) {
  std::string error;
  auto pointer = WaylandPointer::Create(m_display, error);
  ASSERT_TRUE(pointer) << error;
  using F = MouseEventFlag;
  struct Case {
    const char* name;
    int x, y;  // inside the corner window
    std::vector<F> events;
    std::vector<std::string> reports;  // with the window's coordinates
  };
  // The order of the last two cases matters: the first leaves the left button held down, and the
  // second releases it at the same place. Swapped, the release would come with no press before it,
  // and the button would stay down after the loop.
  const Case cases[] = {
      {"single left click", 30, 40, {F::LeftDown, F::LeftUp}, {"press 1 30 40", "release 1 30 40"}},
      {"double left click",
       120,
       15,
       {F::LeftDown, F::LeftUp, F::LeftDown, F::LeftUp},
       // A window sees the second press both as a press and as a double click.
       {"press 1 120 15", "release 1 120 15", "press 1 120 15", "double 1 120 15",
        "release 1 120 15"}},
      {"right click", 5, 190, {F::RightDown, F::RightUp}, {"press 2 5 190", "release 2 5 190"}},
      {"middle click",
       199,
       199,
       {F::MiddleDown, F::MiddleUp},
       {"press 4 199 199", "release 4 199 199"}},
      {"left button down alone", 77, 66, {F::LeftDown}, {"press 1 77 66"}},
      {"left button up alone", 77, 66, {F::LeftUp}, {"release 1 77 66"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reports still waiting from an earlier case or test are read away first, as the window and
    // its pipe outlive both.
    s_corner->LinesUntilQuiet(100);
    // Cases use the window's coordinates and the pointer the output's: 30, 40 becomes 1750, 920
    // here, and the window must report 30, 40 again.
    pointer->SetCursorPos(kCornerX + c.x, kCornerY + c.y);
    EXPECT_EQ(pointer->GetCursorPos(), (TPoint{kCornerX + c.x, kCornerY + c.y}));
    for (F flag : c.events) pointer->MouseEvent(flag);
    // Quiet for longer than a double click lasts, so cases stay apart.
    EXPECT_EQ(s_corner->LinesUntilQuiet(700), c.reports);
  }
  // Beyond the output the pointer stops at its edge, and says where it is.
  pointer->SetCursorPos(5000, -20);
  // Both axes are clamped on their own: 5000 becomes 1919, the last column, and -20 becomes 0.
  EXPECT_EQ(pointer->GetCursorPos(), (TPoint{kScreenWidth - 1, 0}));
}

TEST_F(WaylandServicesTest, BrellixFindClicksAPictureOfAWaylandWindow) {
  // A piece of the corner window as a picture file. The other window shows
  // the same pattern, so the scope keeps the search to the corner window.
  const int pw = 40, ph = 30, px = 60, py = 50;
  std::vector<uint32_t> pixels;
  for (int y = 0; y < ph; ++y) {
    for (int x = 0; x < pw; ++x) pixels.push_back(test::WaylandTargetPixel(px + x, py + y));
  }
  const std::vector<uint8_t> bmp = test::BmpOf(pw, ph, pixels);
  char path[] = "/tmp/brellix-sway-find-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bmp.data(), bmp.size()), static_cast<ssize_t>(bmp.size()));
  // The file is closed before the search program starts, which opens it by its path.
  close(fd);

  s_corner->LinesUntilQuiet(100);
  // Left, top, right and bottom, not a width and height: 1720,880,1920,1080.
  const std::string scope = std::to_string(kCornerX) + "," + std::to_string(kCornerY) + "," +
                            std::to_string(kCornerX + kCornerSize) + "," +
                            std::to_string(kCornerY + kCornerSize);
  const std::string command =
      std::string(BRELLIX_FIND_PATH) + " --click left --scope " + scope + " " + path;
  FILE* find = popen(command.c_str(), "r");
  ASSERT_NE(find, nullptr);
  char out[64] = {};
  const size_t got = fread(out, 1, sizeof(out) - 1, find);
  // What pclose gives is a wait status, not an exit code, hence the WIFEXITED and WEXITSTATUS
  // below. The output is read to its end before this call.
  const int status = pclose(find);
  unlink(path);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The click is expected at the picture's centre: 60 + 20 and 50 + 15 give 80, 65 in the window.
  // The program prints that place on the output, 1800 945, while the window reports its own 80 65.
  const int cx = px + pw / 2, cy = py + ph / 2;
  EXPECT_EQ(std::string(out, got),
            std::to_string(kCornerX + cx) + " " + std::to_string(kCornerY + cy) + "\n");
  const std::string at = " 1 " + std::to_string(cx) + " " + std::to_string(cy);
  EXPECT_EQ(s_corner->LinesUntilQuiet(), (std::vector<std::string>{"press" + at, "release" + at}));
}

TEST(WaylandHotKeysTest, EveryRegistrationSaysItCannotBeMade) {
  platform::WaylandHotKeys hotKeys;
  const int32_t start = hotKeys.AddAtom("KOHUHotKeyStart");
  const int32_t stop = hotKeys.AddAtom("KOHUHotKeyStop");
  // Different names must get different numbers, and a name added again must get its first number
  // back.
  EXPECT_NE(start, stop);
  EXPECT_EQ(hotKeys.AddAtom("KOHUHotKeyStart"), start);
  EXPECT_FALSE(hotKeys.Register(start, platform::MOD_CONTROL_FLAG, platform::VK_F1_CODE + 1));
  EXPECT_FALSE(hotKeys.Register(stop, platform::MOD_CONTROL_FLAG, platform::VK_F1_CODE + 2));
  // Neither key was registered, so these calls also run Unregister on atoms that hold no key.
  hotKeys.Unregister(start);
  hotKeys.Unregister(stop);
}

TEST(WaylandChoiceTest, SwayGetsTheWaylandServicesAndWindows) {
  // Read before ChooseDesktop, which sets the variable when it is unset. A value given by the
  // caller is left unchecked below; the pointer is compared with null and its text is not read.
  const char* before = std::getenv("QT_QPA_PLATFORM");
  ASSERT_EQ(platform::ChooseDesktop().Kind, platform::DesktopKind::Wayland);
  EXPECT_EQ(platform::NativeDesktopNotice(), "");
  if (before == nullptr) {
    EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "wayland;xcb");
  }
  std::string error;
  auto screen = platform::CreateNativeScreen(error);
  ASSERT_TRUE(screen) << error;
  // The factory returns an interface, so the cast is what shows that the Wayland class is behind
  // it.
  EXPECT_NE(dynamic_cast<WaylandScreen*>(screen.get()), nullptr);
  EXPECT_EQ(screen->ScreenWidth(), kScreenWidth);
  EXPECT_EQ(screen->ScreenHeight(), kScreenHeight);
  auto pointer = platform::CreateNativePointer(error);
  ASSERT_TRUE(pointer) << error;
  EXPECT_NE(dynamic_cast<WaylandPointer*>(pointer.get()), nullptr);
  auto hotKeys = platform::CreateNativeHotKeys(nullptr, error);
  ASSERT_TRUE(hotKeys) << error;
  EXPECT_NE(dynamic_cast<platform::WaylandHotKeys*>(hotKeys.get()), nullptr);
}

}  // namespace
}  // namespace brellix
