// The Wayland grab on outputs that are turned and scaled, against grim's
// picture of the same output; and sway going away, which is a lost desktop
// for the grab and for brellix-find, never a crash, a hang or "not found". Both run on the headless
// sway of this executable's own session, in this order: the last one ends sway.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/wayland/WaylandDisplay.h"
#include "platform/wayland/WaylandPointer.h"
#include "platform/wayland/WaylandScreen.h"
#include "tests/support/BmpFixtures.h"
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

// Both the screen size and every pixel follow the output's transform and
// scale: the grab of the whole output and of regions equals grim's picture.
TEST(WaylandOutputsTest, TurnedAndScaledOutputsGrabAsGrimSeesThem) {
  test::TargetProcess window("brellix-test-turned", 100, 60, 300, 200);
  ASSERT_TRUE(window.Ready()) << window.Error();
  struct Case {
    const char* config;
    int width, height;  // the screen in pixels
  };
  const Case cases[] = {
      {"transform 90", 1080, 1920},
      {"transform 180", 1920, 1080},
      {"transform 270", 1080, 1920},
      {"transform flipped", 1920, 1080},
      {"transform flipped-90", 1080, 1920},
      {"transform flipped-270", 1080, 1920},
      {"scale 2", 1920, 1080},
      {"transform 90 scale 2", 1080, 1920},
  };
  struct Region {
    int x, y, width, height;
  };
  const Region regions[] = {{0, 0, 64, 48},
                            {150, 90, 301, 177},
                            {101, 61, 33, 7},
                            {1000, 1000, 80, 80},
                            {1037, 1041, 43, 39}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    ASSERT_TRUE(test::Sway(std::string("output HEADLESS-1 transform normal scale 1")));
    ASSERT_TRUE(test::Sway(std::string("output HEADLESS-1 ") + c.config));
    auto display = Connect();
    ASSERT_TRUE(display);
    WaylandScreen screen(display);
    ASSERT_EQ(screen.ScreenWidth(), c.width);
    ASSERT_EQ(screen.ScreenHeight(), c.height);
    // grim's whole output, at the output's own scale, once the output has
    // shown a frame in its new state.
    test::Picture grim;
    std::string error;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(test::GrimOutput(grim, error)) << error;
    ASSERT_EQ(grim.Width, c.width);
    ASSERT_EQ(grim.Height, c.height);

    const Region whole{0, 0, c.width, c.height};
    for (const Region& r : regions) {
      for (const Region& region : {r, whole}) {
        SCOPED_TRACE(testing::Message() << region.x << ", " << region.y << ", " << region.width
                                        << " x " << region.height);
        const int32_t lineBytes = ((region.width * 24 + 31) / 32) * 4;
        std::vector<uint8_t> bits(static_cast<size_t>(lineBytes) * region.height);
        ASSERT_EQ(
            screen.Capture(region.x, region.y, region.width, region.height, bits.data(), lineBytes),
            CaptureResult::Ok)
            << screen.LastProblem();
        const test::Picture grab = test::FromRows(bits, region.width, region.height, lineBytes);
        int wrong = 0;
        for (int y = 0; y < region.height; ++y) {
          for (int x = 0; x < region.width; ++x) {
            const uint32_t expected = grim.At(region.x + x, region.y + y);
            if (grab.At(x, y) != expected && wrong++ < 3) {
              ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << grab.At(x, y)
                            << ", grim shows " << expected;
            }
          }
        }
        EXPECT_EQ(wrong, 0);
      }
    }
  }
  ASSERT_TRUE(test::Sway("output HEADLESS-1 transform normal scale 1"));
}

TEST(WaylandFailuresTest, TheCompositorGoingAwayIsALostDesktop) {
  auto display = Connect();
  ASSERT_TRUE(display);
  WaylandScreen screen(display);
  std::string error;
  auto pointer = WaylandPointer::Create(display, error);
  ASSERT_TRUE(pointer) << error;
  ASSERT_EQ(SmallGrab(screen), CaptureResult::Ok) << screen.LastProblem();

  // brellix-find in the middle of a long run of searches for a picture
  // that is not there: only its standard error comes through the pipe.
  const std::vector<uint8_t> bmp = test::BmpOf(2, 2, {0x123457, 0x123457, 0x123457, 0x123457});
  char path[] = "/tmp/brellix-sway-lost-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bmp.data(), bmp.size()), static_cast<ssize_t>(bmp.size()));
  close(fd);
  const std::string command =
      std::string(BRELLIX_FIND_PATH) + " --fresh --repeat 1000000 " + path + " 2>&1 >/dev/null";
  FILE* find = popen(command.c_str(), "r");
  ASSERT_NE(find, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));

  test::Shell("swaymsg exit >/dev/null 2>&1");
  const auto start = std::chrono::steady_clock::now();
  CaptureResult result = CaptureResult::Ok;
  for (int i = 0; i < 100 && result == CaptureResult::Ok; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    result = SmallGrab(screen);
  }
  EXPECT_EQ(result, CaptureResult::DesktopLost);
  EXPECT_EQ(SmallGrab(screen), CaptureResult::DesktopLost);
  EXPECT_EQ(screen.LostReason(), "the Wayland compositor has ended");
  EXPECT_FALSE(pointer->SetCursorPos(5, 5));
  EXPECT_FALSE(pointer->MouseEvent(MouseEventFlag::RightDown));
  EXPECT_FALSE(pointer->MouseEvent(MouseEventFlag::RightUp));
  EXPECT_TRUE(display->Broken());
  // No new connection either, and it says so.
  EXPECT_FALSE(WaylandDisplay::Connect({}, error));
  EXPECT_FALSE(error.empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

  // The tool says what was lost in one line and exits 2, not 1 ("-1 -1").
  std::string said;
  char chunk[256];
  while (fgets(chunk, sizeof(chunk), find) != nullptr) said += chunk;
  const int status = pclose(find);
  unlink(path);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  EXPECT_EQ(said, "brellix-find: the Wayland compositor has ended\n");
}

}  // namespace
}  // namespace brellix
