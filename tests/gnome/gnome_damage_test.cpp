// The kept grab and the damage answers of the GNOME screen on headless
// mutter: the rows of a kept frame are the grab's rows, in place and
// converted; a finder that keeps its grab from tick to tick stops grabbing
// while the stream delivers no frames (a still screen), grabs when it does, sees
// a window that appears after such a stillness and one that goes, and
// always gives the answer of a fresh grab and search. Runs inside
// scripts/gnomesession.sh.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/uFunction.h"
#include "image/BitmapData.h"
#include "platform/KeptGrabGuard.h"
#include "platform/gnome/CastScreen.h"
#include "platform/gnome/MutterSession.h"
#include "tests/gnome/gnome_session.h"
#include "tests/support/CountingScreen.h"
#include "tests/wayland/WaylandTarget.h"

namespace brellix {
namespace {

using platform::CaptureResult;
using platform::CastScreen;
using platform::IScreenCapture;
using platform::MutterSession;
using test::CountingScreen;

constexpr int kWidth = 240;
constexpr int kHeight = 160;
constexpr int kCutX = 61;
constexpr int kCutY = 47;
constexpr int kPictureSize = 24;

int32_t LineBytesOf(int width) {
  return ((width * 24 + 31) / 32) * 4;
}

// The screen's grabs only: no kept grab, no damage, as a finder that grabs
// afresh sees it.
class FreshScreen : public IScreenCapture {
 public:
  explicit FreshScreen(IScreenCapture& screen) : m_screen(screen) {}
  int32_t ScreenWidth() const override { return m_screen.ScreenWidth(); }
  int32_t ScreenHeight() const override { return m_screen.ScreenHeight(); }
  CaptureResult Capture(int32_t left, int32_t top, int32_t width, int32_t height, uint8_t* bits,
                        int32_t lineBytes) override {
    return m_screen.Capture(left, top, width, height, bits, lineBytes);
  }

 private:
  IScreenCapture& m_screen;
};

class GnomeDamageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    m_session = MutterSession::Start(error);
    ASSERT_TRUE(m_session) << error;
    m_screen = CastScreen::Create(m_session, error);
    ASSERT_TRUE(m_screen) << error;
    m_fresh = std::make_unique<FreshScreen>(*m_screen);
    m_counted = std::make_unique<CountingScreen>(*m_screen);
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
    test::AwaitNoTargetWindow(*m_fresh);
  }

  // One tick of the keeping finder over the whole screen; how many grabs it
  // took.
  int Tick(TPoint& point) {
    m_counted->grabs = 0;
    FindPicturePoint(*m_finder, *m_counted, &m_picture, 0, 0, m_screen->ScreenWidth(),
                     m_screen->ScreenHeight(), 100, point);
    return m_counted->grabs;
  }
  TPoint Fresh() {
    TPoint point;
    FindPicturePoint(*m_fresh, &m_picture, 0, 0, m_screen->ScreenWidth(), m_screen->ScreenHeight(),
                     100, point);
    return point;
  }
  // Ticks 60 times, 5 ms apart, each giving `expected`: a tick grabs when
  // the stream delivered a frame since the last grab began, and never when
  // it delivered none until the tick ended. Answers how many ticks had no
  // frame to look at: a still screen's ticks. (Under load mutter 43 now and
  // then delivers frames of an unchanged screen many times a second: the
  // ticks are close together so that some fall between them.)
  int TicksFollowTheFrames(TPoint expected) {
    bool grabbed = false;
    uint64_t beforeGrab = 0;  // frames delivered when the last grabbing tick began
    uint64_t afterGrab = 0;   // and when it ended
    int still = 0;
    for (int tick = 0; tick < 60; ++tick) {
      usleep(5 * 1000);
      const uint64_t before = m_screen->Frames().FramesDelivered();
      TPoint point;
      const int grabs = Tick(point);
      const uint64_t after = m_screen->Frames().FramesDelivered();
      EXPECT_EQ(point, expected);
      if (grabbed && after == beforeGrab) {
        EXPECT_EQ(grabs, 0) << "no frame since the last grab";
        ++still;
      }
      if (grabbed && before > afterGrab) {
        EXPECT_EQ(grabs, 1) << "a frame since the last grab";
      }
      // The first tick names the last grab's frames too: when it does not
      // grab, no frame came since that grab's stamp, which thus saw
      // `before` frames.
      if (grabs > 0 || tick == 0) {
        grabbed = true;
        beforeGrab = before;
        afterGrab = after;
      }
    }
    return still;
  }
  // Fresh grabs until the answer is `wanted` (found anywhere for a found
  // point given as kNotFound's opposite).
  bool FreshAnswers(bool found, TPoint& point) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      point = Fresh();
      if ((point != kNotFound) == found) return true;
      usleep(50 * 1000);
    }
    return false;
  }

  std::shared_ptr<MutterSession> m_session;
  std::unique_ptr<CastScreen> m_screen;
  std::unique_ptr<FreshScreen> m_fresh;
  std::unique_ptr<CountingScreen> m_counted;
  std::unique_ptr<TPointFinder> m_finder = std::make_unique<TPointFinder>();
  TBDBitmapData m_picture;
};

TEST_F(GnomeDamageTest, KeptRowsAreTheGrabsRowsUntilTheNextGrab) {
  test::DesktopTarget target("brellix.gnome.kept", kWidth, kHeight);
  ASSERT_TRUE(target.Ready()) << target.Error();
  int wx = 0, wy = 0;
  ASSERT_TRUE(test::LocateTargetWindow(*m_fresh, wx, wy)) << "the window does not show";
  struct Area {
    int x, y, width, height;
  };
  const int W = m_screen->ScreenWidth(), H = m_screen->ScreenHeight();
  for (const Area area : {Area{0, 0, W, H}, Area{wx - 10, wy - 5, kWidth + 21, kHeight + 11}}) {
    SCOPED_TRACE(testing::Message()
                 << area.x << "," << area.y << " " << area.width << "x" << area.height);
    const int32_t lineBytes = LineBytesOf(area.width);
    const size_t bytes = static_cast<size_t>(lineBytes) * area.height;
    std::vector<uint8_t> captured(bytes, 0);
    ASSERT_EQ(
        m_screen->Capture(area.x, area.y, area.width, area.height, captured.data(), lineBytes),
        CaptureResult::Ok)
        << m_screen->Problem();
    const uint64_t grab = m_screen->GrabRows(area.x, area.y, area.width, area.height);
    ASSERT_NE(grab, 0u);
    std::vector<uint8_t> converted(bytes, 0);
    ASSERT_TRUE(m_screen->ConvertGrabbedRows(grab, 0, area.height - 1, 0, area.width,
                                             converted.data(), lineBytes));
    EXPECT_TRUE(converted == captured) << "nothing moved between the two grabs";
    // Mutter's frames are blue, green, red and one unused byte a pixel:
    // kept in place as such.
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
    ASSERT_EQ(m_screen->Capture(0, 0, 10, 10, captured.data(), LineBytesOf(10)), CaptureResult::Ok);
    EXPECT_EQ(m_screen->GrabbedRow32(grab, 0), nullptr) << "another grab ends the kept one";
    EXPECT_FALSE(m_screen->ConvertGrabbedRows(grab, 0, 0, 0, 1, converted.data(), lineBytes));
  }
  EXPECT_EQ(m_screen->GrabRows(W - 10, 0, 11, 10), 0u) << "past the screen's edge";
}

TEST_F(GnomeDamageTest, AStillScreenCostsNoGrabAndEveryChangeIsSeen) {
  TPoint point;
  ASSERT_TRUE(FreshAnswers(false, point));
  EXPECT_GE(TicksFollowTheFrames(kNotFound), 3) << "the stream stood still a while";

  auto target = std::make_unique<test::DesktopTarget>("brellix.gnome.damage", kWidth, kHeight);
  ASSERT_TRUE(target->Ready()) << target->Error();
  TPoint where;
  ASSERT_TRUE(FreshAnswers(true, where)) << "the window does not show";
  EXPECT_EQ(Tick(point), 1) << "the window appeared after a still spell";
  EXPECT_EQ(point, where);
  EXPECT_GE(TicksFollowTheFrames(where), 3) << "the stream stood still a while";

  target.reset();
  ASSERT_TRUE(FreshAnswers(false, point));
  EXPECT_EQ(Tick(point), 1) << "the window went";
  EXPECT_EQ(point, kNotFound);
}

// A search reads the kept frame on its own thread while the screen sharing
// ends: the stream takes its buffers back, and the reader is stopped before
// they go; afterwards the kept frame is gone and the desktop lost.
TEST_F(GnomeDamageTest, AReaderOfTheKeptFrameIsStoppedWhenTheStreamEnds) {
  const int W = m_screen->ScreenWidth(), H = m_screen->ScreenHeight();
  const uint64_t grab = m_screen->GrabRows(0, 0, W, H);
  ASSERT_NE(grab, 0u);
  std::atomic<bool> stop{false};
  std::atomic<bool> giveUp{false};  // the test's own end, should the service never stop it
  std::atomic<bool> reading{false};
  std::atomic<uint64_t> sum{0};
  std::thread reader([&] {
    const platform::KeptGrabGuard::Reading holds(m_screen->KeptGrabs(), stop);
    reading = true;
    while (!stop && !giveUp) {
      for (int y = 0; y < H && !stop && !giveUp; ++y) {
        const uint8_t* row = m_screen->GrabbedRow32(grab, y);
        if (row == nullptr) continue;
        for (int x = 0; x < W; x += 7) sum += row[4 * x];
      }
    }
  });
  while (!reading) std::this_thread::yield();
  m_session->Stop();
  // The stream takes its buffers back on PipeWire's thread, which stops the
  // reader first; no grab of this thread has asked for that.
  for (int i = 0; i < 100 && !stop; ++i) usleep(50 * 1000);
  EXPECT_TRUE(stop) << "the reader was not stopped";
  EXPECT_EQ(m_screen->GrabbedRow32(grab, 0), nullptr) << "the kept frame is gone";
  giveUp = true;
  reader.join();
  std::vector<uint8_t> bits(3 * 16 * 16);
  EXPECT_EQ(m_screen->Capture(0, 0, 16, 16, bits.data(), 48), CaptureResult::DesktopLost);
  EXPECT_EQ(m_screen->GrabRows(0, 0, W, H), 0u);
  EXPECT_EQ(m_screen->DamageStamp(), 0u);
  EXPECT_FALSE(m_screen->UnchangedSince(1, 0, 0, W, H));
}

}  // namespace
}  // namespace brellix
