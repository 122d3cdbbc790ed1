// Damage tracking on real X servers: a finder that keeps its grab from one
// search to the next gives, after every kind of change on the screen, the
// answer of a fresh grab and search; it grabs again whenever something in its
// area changed, and only then. Without the DAMAGE extension it grabs every
// time. Under a compositing manager the answers are still a fresh grab's.

// GoogleTest comes before Xlib, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/uFunction.h"
#include "image/BitmapData.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11Screen.h"
#include "tests/support/CountingScreen.h"
#include "tests/x11/x11_test_server.h"

namespace brellix {
namespace {

using platform::X11Display;
using platform::X11Screen;
using test::CountingScreen;
using test::PrivateXServer;
using test::TestWindow;

constexpr uint32_t kDesk = 0x404040;
constexpr int kPictureWidth = 12;
constexpr int kPictureHeight = 10;
// The picture's right column lies on the last column of the area.
constexpr int kPictureX = 288;
constexpr int kPictureY = 150;
constexpr int kLeft = 150;
constexpr int kTop = 100;
constexpr int kRight = 300;
constexpr int kBottom = 250;

uint32_t Pattern(int x, int y) {
  return static_cast<uint32_t>(0x102030 + x * 0x0b0305 + y * 0x030b07) & 0xffffffu;
}

enum class Grab { Must, MustNot };

struct Change {
  const char* what;
  // Whether something in the area changed: a finder with damage information
  // must grab again, or must not.
  Grab grab;
  std::function<void()> make;
};

class X11DamageTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    const bool withDamage = GetParam();
    m_server = std::make_unique<PrivateXServer>(
        "640x480x24",
        withDamage ? std::vector<std::string>{} : std::vector<std::string>{"-extension", "DAMAGE"});
    ASSERT_TRUE(m_server->Started()) << m_server->Error();
    m_painter = XOpenDisplay(m_server->Name().c_str());
    ASSERT_NE(m_painter, nullptr);
    std::string error;
    m_display = X11Display::Open(m_server->Name(), error);
    ASSERT_TRUE(m_display) << error;
    m_screen = std::make_unique<X11Screen>(m_display);
    m_fresh = std::make_unique<X11Screen>(m_display, X11Screen::Transfer::SharedMemory,
                                          X11Screen::DamageTracking::Off);
    ASSERT_EQ(m_screen->TracksDamage(), withDamage);
    ASSERT_FALSE(m_fresh->TracksDamage());

    m_desk = std::make_unique<TestWindow>(m_painter, 0, 0, 640, 480);
    m_desk->PaintTrueColor24([](int, int) { return kDesk; });
    m_picture = std::make_unique<TestWindow>(m_painter, kPictureX, kPictureY, kPictureWidth,
                                             kPictureHeight);
    ShowPicture(true);
    ASSERT_TRUE(m_pattern.SetSize(kPictureWidth, kPictureHeight));
    for (int y = 0; y < kPictureHeight; ++y) {
      for (int x = 0; x < kPictureWidth; ++x) {
        uint8_t* p = m_pattern.Bits() + (kPictureHeight - 1 - y) * m_pattern.LineBytes() + 3 * x;
        p[0] = static_cast<uint8_t>(Pattern(x, y));
        p[1] = static_cast<uint8_t>(Pattern(x, y) >> 8);
        p[2] = static_cast<uint8_t>(Pattern(x, y) >> 16);
      }
    }
  }
  void TearDown() override {
    m_cover.reset();
    m_picture.reset();
    m_desk.reset();
    m_finder.reset();
    m_screen.reset();
    m_fresh.reset();
    m_display.reset();
    if (m_painter != nullptr) XCloseDisplay(m_painter);
  }

  void ShowPicture(bool shown) {
    m_picture->PaintTrueColor24([shown](int x, int y) { return shown ? Pattern(x, y) : kDesk; });
  }
  // One pixel of the screen in a new colour, drawn into the window that shows it.
  void ChangePixel(int x, int y) {
    const bool onPicture = x >= kPictureX && x < kPictureX + kPictureWidth && y >= kPictureY &&
                           y < kPictureY + kPictureHeight;
    TestWindow& window = onPicture ? *m_picture : *m_desk;
    const int wx = onPicture ? x - kPictureX : x;
    const int wy = onPicture ? y - kPictureY : y;
    EXPECT_NE(window.FillNearest(wx, wy, 1, 1, 0xf0e0d0), 0xffffffffu);
  }
  void MoveCover(int x, int y) {
    XMoveWindow(m_painter, m_cover->Id(), x, y);
    XSync(m_painter, False);
  }

  // The finder's answer, which must be a fresh grab's and search's, and
  // whether it grabbed for it.
  void ExpectFreshAnswer(const Change& change, int similar) {
    SCOPED_TRACE(change.what);
    CountingScreen counted(*m_screen);
    TPoint kept;
    FindPicturePoint(*m_finder, counted, &m_pattern, kLeft, kTop, kRight, kBottom, similar, kept);
    TPoint fresh;
    FindPicturePoint(*m_fresh, &m_pattern, kLeft, kTop, kRight, kBottom, similar, fresh);
    EXPECT_EQ(kept, fresh);
    if (!GetParam() || change.grab == Grab::Must) {
      EXPECT_EQ(counted.grabs, 1) << "a change in the area, or no damage information";
    } else {
      EXPECT_EQ(counted.grabs, 0) << "nothing in the area changed";
    }
  }

  std::unique_ptr<PrivateXServer> m_server;
  ::Display* m_painter = nullptr;
  std::shared_ptr<X11Display> m_display;
  std::unique_ptr<X11Screen> m_screen;
  std::unique_ptr<X11Screen> m_fresh;
  std::unique_ptr<TestWindow> m_desk;
  std::unique_ptr<TestWindow> m_picture;
  std::unique_ptr<TestWindow> m_cover;
  std::unique_ptr<TPointFinder> m_finder = std::make_unique<TPointFinder>();
  TBDBitmapData m_pattern;
};

TEST_P(X11DamageTest, EveryChangeGivesTheAnswerOfAFreshGrab) {
  const std::vector<Change> changes = {
      {"the first search", Grab::Must, [] {}},
      {"nothing changed", Grab::MustNot, [] {}},
      {"a window maps over the picture", Grab::Must,
       [&] {
         m_cover = std::make_unique<TestWindow>(m_painter, kPictureX - 8, kPictureY - 8, 40, 40);
       }},
      {"the window moves out of the area", Grab::Must, [&] { MoveCover(500, 350); }},
      {"the window moves outside the area", Grab::MustNot, [&] { MoveCover(520, 380); }},
      {"the window moves half into the area", Grab::Must, [&] { MoveCover(kRight - 20, 200); }},
      {"the window unmaps", Grab::Must,
       [&] {
         XUnmapWindow(m_painter, m_cover->Id());
         XSync(m_painter, False);
       }},
      {"a window maps outside the area", Grab::MustNot,
       [&] { m_cover = std::make_unique<TestWindow>(m_painter, 400, 300, 30, 30); }},
      {"a pixel changes outside the area", Grab::MustNot, [&] { ChangePixel(500, 400); }},
      {"a pixel changes just past the right edge", Grab::MustNot,
       [&] { ChangePixel(kRight, kPictureY + 3); }},
      {"a pixel changes just above the top edge", Grab::MustNot,
       [&] { ChangePixel(kLeft + 10, kTop - 1); }},
      {"a pixel changes inside the area", Grab::Must, [&] { ChangePixel(kLeft + 5, kTop + 5); }},
      {"a pixel of the picture changes on the right edge", Grab::Must,
       [&] { ChangePixel(kRight - 1, kPictureY + 3); }},
      {"the picture appears", Grab::Must, [&] { ShowPicture(true); }},
      {"a pixel changes on the top-left corner", Grab::Must, [&] { ChangePixel(kLeft, kTop); }},
      {"the picture disappears", Grab::Must, [&] { ShowPicture(false); }},
      {"nothing changed while it is gone", Grab::MustNot, [] {}},
      {"the picture appears again", Grab::Must, [&] { ShowPicture(true); }},
  };
  for (const int similar : {100, 90}) {
    SCOPED_TRACE(::testing::Message() << "similar " << similar);
    m_finder = std::make_unique<TPointFinder>();
    for (const Change& change : changes) {
      change.make();
      ExpectFreshAnswer(change, similar);
    }
    m_cover.reset();
    XSync(m_painter, False);
  }
}

TEST_P(X11DamageTest, ColourSearchesFollowTheScreenToo) {
  TPointFinder finder;
  const auto expectFresh = [&](const char* what) {
    SCOPED_TRACE(what);
    TPoint kept;
    FindColorPoint(finder, *m_screen, "$D0E0F0", kLeft, kTop, kRight, kBottom, 100, kept);
    TPoint fresh;
    FindColorPoint(*m_fresh, "$D0E0F0", kLeft, kTop, kRight, kBottom, 100, fresh);
    EXPECT_EQ(kept, fresh);
    return kept;
  };
  EXPECT_EQ(expectFresh("no pixel of the colour"), kNotFound);
  ChangePixel(kLeft + 40, kTop + 30);
  EXPECT_EQ(expectFresh("one pixel of the colour"), (TPoint{kLeft + 40, kTop + 30}));
  m_desk->PaintTrueColor24([](int, int) { return kDesk; });
  EXPECT_EQ(expectFresh("painted over"), kNotFound);
}

TEST_P(X11DamageTest, AStampOlderThanTheLogIsNeverVouchedFor) {
  if (!GetParam()) {
    EXPECT_EQ(m_screen->DamageStamp(), 0u);
    EXPECT_FALSE(m_screen->UnchangedSince(1, 0, 0, 10, 10));
    return;
  }
  const uint64_t old = m_screen->DamageStamp();
  ASSERT_NE(old, 0u);
  EXPECT_TRUE(m_screen->UnchangedSince(old, 0, 0, 10, 10));
  // Many looks, each finding a change far from the rectangle asked about.
  for (int i = 0; i < 100; ++i) {
    ChangePixel(600, 400 + i % 50);
    ASSERT_NE(m_screen->DamageStamp(), 0u);
  }
  EXPECT_FALSE(m_screen->UnchangedSince(old, 0, 0, 10, 10)) << "the log no longer reaches back";
  const uint64_t recent = m_screen->DamageStamp();
  EXPECT_TRUE(m_screen->UnchangedSince(recent, 0, 0, 10, 10));
  EXPECT_FALSE(m_screen->UnchangedSince(0, 0, 0, 10, 10)) << "0 names no state";
  EXPECT_FALSE(m_screen->UnchangedSince(recent + 1, 0, 0, 10, 10)) << "a stamp never given";
}

// A stamp taken right after UnchangedSince looked names that look, without
// a look of its own; a change made after it is still reported against it.
TEST_P(X11DamageTest, AStampTakenRightAfterALookIsNeverTooNew) {
  if (!GetParam()) return;
  const uint64_t old = m_screen->DamageStamp();
  ChangePixel(kLeft + 5, kTop + 5);
  EXPECT_FALSE(m_screen->UnchangedSince(old, kLeft, kTop, 40, 40));
  const uint64_t stamp = m_screen->DamageStamp();
  ASSERT_NE(stamp, 0u);
  EXPECT_TRUE(m_screen->UnchangedSince(stamp, kLeft, kTop, 40, 40));
  ChangePixel(kLeft + 6, kTop + 6);
  EXPECT_FALSE(m_screen->UnchangedSince(stamp, kLeft, kTop, 40, 40));
}

// The same changes under a compositing manager (xcompmgr), which draws the
// windows into the root window later, from their own pixmaps: the kept
// grab's answer is still the answer of a fresh grab once the compositor has
// drawn, so damage on the root window may be trusted there too.
class X11DamageCompositedTest : public X11DamageTest {
 protected:
  void SetUp() override {
    X11DamageTest::SetUp();
    if (HasFatalFailure()) return;
    m_compositor = fork();
    ASSERT_GE(m_compositor, 0);
    if (m_compositor == 0) {
      setenv("DISPLAY", m_server->Name().c_str(), 1);
      execlp("xcompmgr", "xcompmgr", static_cast<char*>(nullptr));
      _exit(127);
    }
    // A compositing manager owns the screen's _NET_WM_CM_S0 selection.
    const Atom selection = XInternAtom(m_painter, "_NET_WM_CM_S0", False);
    for (int i = 0; i < 200 && XGetSelectionOwner(m_painter, selection) == 0; ++i) {
      usleep(10000);
    }
    ASSERT_NE(XGetSelectionOwner(m_painter, selection), 0u) << "xcompmgr did not start";
  }
  void TearDown() override {
    if (m_compositor > 0) {
      kill(m_compositor, SIGTERM);
      waitpid(m_compositor, nullptr, 0);
    }
    X11DamageTest::TearDown();
  }

  // Waits until two fresh grabs of the area 50 ms apart agree: the
  // compositor has drawn what changed.
  void AwaitCompositor() {
    TBDBitmapData before;
    TBDBitmapData after;
    for (int i = 0; i < 40; ++i) {
      ASSERT_TRUE(before.CopyScreen(m_fresh.get(), kLeft, kTop, kRight - kLeft, kBottom - kTop));
      usleep(50000);
      ASSERT_TRUE(after.CopyScreen(m_fresh.get(), kLeft, kTop, kRight - kLeft, kBottom - kTop));
      if (std::equal(before.Bits(), before.Bits() + before.DataSize(), after.Bits())) return;
    }
    FAIL() << "the compositor does not settle";
  }

  pid_t m_compositor = -1;
};

TEST_P(X11DamageCompositedTest, EveryChangeGivesTheAnswerOfAFreshGrab) {
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"the first search", [] {}},
      {"a window maps over the picture",
       [&] {
         m_cover = std::make_unique<TestWindow>(m_painter, kPictureX - 8, kPictureY - 8, 40, 40);
       }},
      {"the window moves half into the area", [&] { MoveCover(kRight - 20, 200); }},
      {"the window moves out of the area", [&] { MoveCover(500, 350); }},
      {"a pixel of the picture changes", [&] { ChangePixel(kRight - 1, kPictureY + 3); }},
      {"the picture disappears", [&] { ShowPicture(false); }},
      {"nothing changed while it is gone", [] {}},
      {"the picture appears again", [&] { ShowPicture(true); }},
  };
  int reused = 0;
  for (const auto& [what, make] : changes) {
    SCOPED_TRACE(what);
    make();
    AwaitCompositor();
    CountingScreen counted(*m_screen);
    TPoint kept;
    FindPicturePoint(*m_finder, counted, &m_pattern, kLeft, kTop, kRight, kBottom, 100, kept);
    TPoint fresh;
    FindPicturePoint(*m_fresh, &m_pattern, kLeft, kTop, kRight, kBottom, 100, fresh);
    EXPECT_EQ(kept, fresh);
    reused += counted.grabs == 0 ? 1 : 0;
  }
  // Damage is still used under the compositor: a search of an unchanged
  // area takes no grab.
  EXPECT_GT(reused, 0);
}

INSTANTIATE_TEST_SUITE_P(Composited, X11DamageCompositedTest, ::testing::Values(true),
                         [](const ::testing::TestParamInfo<bool>&) {
                           return std::string("WithDamage");
                         });

INSTANTIATE_TEST_SUITE_P(Extension, X11DamageTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "WithDamage" : "WithoutDamage");
                         });

}  // namespace
}  // namespace brellix
