// The kept grab and the damage answers of the Wayland screen on headless
// sway: the rows of a kept grab are the grab's rows, in place and converted;
// a finder that keeps its grab from tick to tick stops grabbing while the
// screen stands still, sees a window that appears after such a stillness and
// one that goes, and always gives the answer of a fresh grab and search.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/uFunction.h"
#include "image/BitmapData.h"
#include "platform/wayland/WaylandDisplay.h"
#include "platform/wayland/WaylandScreen.h"
#include "tests/support/CountingScreen.h"
#include "tests/wayland/WaylandTarget.h"
#include "tests/wayland/wayland_session.h"

namespace brellix {
namespace {

using platform::CaptureResult;
using platform::WaylandDisplay;
using platform::WaylandScreen;
using test::CountingScreen;
using test::TargetProcess;

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
// Where the picture's window appears, and the part of the window the
// picture shows.
constexpr int kWindowX = 700;
constexpr int kWindowY = 420;
constexpr int kWindowWidth = 160;
constexpr int kWindowHeight = 120;
constexpr int kCutX = 61;
constexpr int kCutY = 47;
constexpr int kPictureSize = 24;

int32_t LineBytesOf(int width) {
  return ((width * 24 + 31) / 32) * 4;
}

class WaylandDamageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    m_display = WaylandDisplay::Connect({}, error);
    ASSERT_TRUE(m_display) << error;
    m_screen = std::make_unique<WaylandScreen>(m_display);
    // A second connection grabs afresh, as a finder without damage would.
    m_freshDisplay = WaylandDisplay::Connect({}, error);
    ASSERT_TRUE(m_freshDisplay) << error;
    m_fresh = std::make_unique<WaylandScreen>(m_freshDisplay);
    m_counted = std::make_unique<CountingScreen>(*m_screen);
    ASSERT_EQ(m_screen->ScreenWidth(), kScreenWidth);
    ASSERT_EQ(m_screen->ScreenHeight(), kScreenHeight);
    ASSERT_TRUE(m_picture.SetSize(kPictureSize, kPictureSize));
    for (int y = 0; y < kPictureSize; ++y) {
      for (int x = 0; x < kPictureSize; ++x) {
        const uint32_t pixel = test::WaylandTargetPixel(kCutX + x, kCutY + y);
        uint8_t* p = m_picture.Bits() + (kPictureSize - 1 - y) * m_picture.LineBytes() + 3 * x;
        p[0] = static_cast<uint8_t>(pixel);
        p[1] = static_cast<uint8_t>(pixel >> 8);
        p[2] = static_cast<uint8_t>(pixel >> 16);
      }
    }
  }

  // One tick of the keeping finder over the area; how many grabs it took.
  int Tick(TPoint& point) {
    // One counting screen for every tick: the finder keeps its grab only
    // for the screen it grabbed.
    CountingScreen& counted = *m_counted;
    counted.grabs = 0;
    FindPicturePoint(*m_finder, counted, &m_picture, m_area[0], m_area[1], m_area[2], m_area[3],
                     100, point);
    return counted.grabs;
  }
  // A fresh grab and search of the area.
  TPoint Fresh() {
    TPoint point;
    FindPicturePoint(*m_fresh, &m_picture, m_area[0], m_area[1], m_area[2], m_area[3], 100, point);
    return point;
  }
  // Ticks until the screen has stood still for three ticks, each of which
  // must then give the fresh answer; true when that happened in time.
  bool SettlesWithoutGrabs(TPoint expected) {
    int still = 0;
    for (int tick = 0; tick < 60 && still < 3; ++tick) {
      usleep(50 * 1000);
      TPoint point;
      const int grabs = Tick(point);
      EXPECT_EQ(point, expected);
      still = grabs == 0 ? still + 1 : 0;
    }
    return still == 3;
  }
  // Fresh grabs until the window's pixels show (or are gone), so that the
  // compositor has shown the change.
  bool FreshShows(TPoint wanted) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (Fresh() == wanted) return true;
      usleep(30 * 1000);
    }
    return false;
  }

  std::shared_ptr<WaylandDisplay> m_display;
  std::shared_ptr<WaylandDisplay> m_freshDisplay;
  std::unique_ptr<WaylandScreen> m_screen;
  std::unique_ptr<WaylandScreen> m_fresh;
  std::unique_ptr<CountingScreen> m_counted;
  std::unique_ptr<TPointFinder> m_finder = std::make_unique<TPointFinder>();
  TBDBitmapData m_picture;
  int32_t m_area[4] = {0, 0, kScreenWidth, kScreenHeight};
};

TEST_F(WaylandDamageTest, KeptRowsAreTheGrabsRowsUntilTheNextGrab) {
  TargetProcess window("brellix-damage-rows", 100, 90, 300, 200);
  ASSERT_TRUE(window.Ready()) << window.Error();
  struct Area {
    int x, y, width, height;
  };
  for (const Area area : {Area{0, 0, kScreenWidth, kScreenHeight}, Area{90, 80, 331, 221}}) {
    SCOPED_TRACE(testing::Message()
                 << area.x << "," << area.y << " " << area.width << "x" << area.height);
    const int32_t lineBytes = LineBytesOf(area.width);
    const size_t bytes = static_cast<size_t>(lineBytes) * area.height;
    std::vector<uint8_t> captured(bytes, 0);
    ASSERT_EQ(
        m_screen->Capture(area.x, area.y, area.width, area.height, captured.data(), lineBytes),
        CaptureResult::Ok)
        << m_screen->LastProblem();
    const uint64_t grab = m_screen->GrabRows(area.x, area.y, area.width, area.height);
    ASSERT_NE(grab, 0u) << m_screen->LastProblem();
    std::vector<uint8_t> converted(bytes, 0);
    ASSERT_TRUE(m_screen->ConvertGrabbedRows(grab, 0, area.height - 1, 0, area.width,
                                             converted.data(), lineBytes));
    EXPECT_TRUE(converted == captured) << "nothing moved between the two grabs";
    // The rows in place: blue, green, red and one unused byte a pixel.
    int differing = 0;
    for (int y = 0; y < area.height; ++y) {
      const uint8_t* row = m_screen->GrabbedRow32(grab, y);
      ASSERT_NE(row, nullptr);
      const uint8_t* expected = captured.data() + (area.height - 1 - y) * lineBytes;
      for (int x = 0; x < area.width; ++x) {
        differing += std::memcmp(row + 4 * x, expected + 3 * x, 3) != 0;
      }
    }
    EXPECT_EQ(differing, 0);
    // Another grab of any kind ends the kept one.
    ASSERT_EQ(m_screen->Capture(0, 0, 10, 10, captured.data(), LineBytesOf(10)), CaptureResult::Ok);
    EXPECT_EQ(m_screen->GrabbedRow32(grab, 0), nullptr);
    EXPECT_FALSE(m_screen->ConvertGrabbedRows(grab, 0, 0, 0, 1, converted.data(), lineBytes));
  }
  EXPECT_EQ(m_screen->GrabRows(kScreenWidth - 10, 0, 11, 10), 0u) << "past the output's edge";
  EXPECT_EQ(m_screen->GrabRows(-1, 0, 10, 10), 0u);
}

TEST_F(WaylandDamageTest, AStillScreenCostsNoGrabAndEveryChangeIsSeen) {
  // The whole output, then a part of it that holds the window.
  for (const bool part : {false, true}) {
    SCOPED_TRACE(part ? "part of the output" : "the whole output");
    if (part) {
      m_area[0] = kWindowX - 100;
      m_area[1] = kWindowY - 50;
      m_area[2] = kWindowX + kWindowWidth + 30;
      m_area[3] = kWindowY + kWindowHeight + 40;
    }
    m_finder = std::make_unique<TPointFinder>();
    ASSERT_TRUE(FreshShows(kNotFound));
    ASSERT_TRUE(SettlesWithoutGrabs(kNotFound)) << "the screen stands still";

    const TPoint where{kWindowX + kCutX + kPictureSize / 2, kWindowY + kCutY + kPictureSize / 2};
    auto window = std::make_unique<TargetProcess>(part ? "brellix-damage-part" : "brellix-damage",
                                                  kWindowX, kWindowY, kWindowWidth, kWindowHeight);
    ASSERT_TRUE(window->Ready()) << window->Error();
    ASSERT_TRUE(FreshShows(where));
    TPoint point;
    EXPECT_EQ(Tick(point), 1) << "the window appeared after a still spell";
    EXPECT_EQ(point, where);
    ASSERT_TRUE(SettlesWithoutGrabs(where));

    window.reset();
    ASSERT_TRUE(FreshShows(kNotFound));
    EXPECT_EQ(Tick(point), 1) << "the window went";
    EXPECT_EQ(point, kNotFound);
  }
}

}  // namespace
}  // namespace brellix
