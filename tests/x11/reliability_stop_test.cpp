// A run can always be stopped: on a 4K screen, with a tolerant search of a
// picture that is not there every tenth of a second, the stop hot key and
// STOP end the run at once and nothing is clicked afterwards, even when the
// picture comes back; EXIT during such a run ends the program. A search that
// would take minutes does not hold the stop hot key up either, nor a
// Capture Picture right after it, nor `brellix --stop` and `--show` one
// right after the other.
#include <unistd.h>

#include <QProcess>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/x11/reliability_program.h"
// After the Qt and GoogleTest headers: Xlib's macros clash with them.
#include "tests/x11/x11_test_server.h"

namespace brellix::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kTargetLeft = 300;
constexpr int kTargetTop = 300;

class StopTest : public ReliabilityTest {
 protected:
  // Picture Similar 90 and the shortest interval; the picture is then taken
  // away, and the run searches for it in vain. With `fullScreen` false the
  // search covers the screen above the main window only: shown during a
  // run, the window's preview of the picture would be found and clicked.
  void StartSearchingRun(bool fullScreen) {
    StartTarget(kTargetLeft, kTargetTop);
    DefineRun(90, 1);
    if (!fullScreen) {
      const int above = origin.y - menuHeight - 60;
      ASSERT_GT(above, picture.y + picture.height);
      ClickOn(kRbPart);
      TypeInto(kEdColorL, "0");
      TypeInto(kEdColorT, "0");
      TypeInto(kEdColorR, std::to_string(desktop.ScreenWidth()));
      TypeInto(kEdColorB, std::to_string(above));
    }
    HidePicture();
    ClickOn(kBtnStart);
    ASSERT_TRUE(desktop.WaitFor([&] { return HiddenRunning(); })) << desktop.Title(main);
    // The wait phase lasts a second; the click ticks follow.
    std::this_thread::sleep_for(1200ms);
    const double cpuBefore = CpuSeconds();
    std::this_thread::sleep_for(1s);
    std::printf("the searching run took %.0f %% of a core\n", 100 * (CpuSeconds() - cpuBefore));
    ASSERT_EQ(brellix.state(), QProcess::Running);
  }

  // The processor time the program has used so far, in seconds.
  double CpuSeconds() {
    std::ifstream stat("/proc/" + std::to_string(brellix.processId()) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The fields after the parenthesised name: state is the 3rd, utime the 14th.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i >= 14) ticks += std::stod(field);
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

  // Nothing happens once the run has ended, though the picture is back: no
  // click reaches the target and no count appears in the caption.
  void ExpectNoMoreClicks() {
    ShowPicture();
    std::this_thread::sleep_for(1500ms);  // fifteen intervals
    EXPECT_TRUE(TargetEvents().empty()) << targetOutput;
    EXPECT_EQ(desktop.Title(main), kIdle);
  }

  // The same run started again finds the picture and clicks it: the checks
  // above would have seen a click.
  void ExpectClicksWhenStartedAgain() {
    desktop.Keys({"Control_L", "F2"});
    EXPECT_TRUE(desktop.WaitFor([&] { return !TargetEvents().empty(); }, 20s))
        << "the run did not click the picture: " << desktop.Title(main);
    desktop.Keys({"Control_L", "F3"});
    EXPECT_TRUE(desktop.WaitFor([&] { return ShownIdle(); })) << desktop.Title(main);
  }
};

struct StopCase {
  const char* id;
  bool fullScreen;
  // STOP, with the window shown from the tray during the run; else the
  // stop hot key while the window is hidden.
  bool button;
};

class StopWaysTest : public StopTest, public testing::WithParamInterface<StopCase> {};

TEST_P(StopWaysTest, TheRunEndsAndNothingIsClickedAfterwards) {
  StartSearchingRun(GetParam().fullScreen);
  if (GetParam().button) {
    ClickTrayIcon();
    ASSERT_TRUE(desktop.WaitFor([&] { return Shown(); })) << "the tray did not show the window";
    EXPECT_EQ(desktop.Title(main), kRunning);
    EXPECT_TRUE(desktop.WaitFor([&] { return LooksEnabled(kBtnStop); }));
  }
  const Clock::time_point stopped = Clock::now();
  if (GetParam().button) {
    desktop.Click(X(kBtnStop), Y(kBtnStop));
  } else {
    desktop.Keys({"Control_L", "F3"});
  }
  ASSERT_TRUE(desktop.WaitFor([&] { return ShownIdle(); }, 10s))
      << "the run did not end: " << desktop.Title(main);
  std::printf("%s: the window was back and idle %.2f s after the command\n", GetParam().id,
              SecondsSince(stopped));
  EXPECT_TRUE(desktop.WaitFor([&] { return LooksEnabled(kBtnStart); }));

  ExpectNoMoreClicks();
  ExpectClicksWhenStartedAgain();
  Exit();
}

INSTANTIATE_TEST_SUITE_P(Ways, StopWaysTest,
                         testing::Values(StopCase{"StopHotKey", true, false},
                                         StopCase{"StopButton", false, true}),
                         [](const testing::TestParamInfo<StopCase>& info) {
                           return std::string(info.param.id);
                         });

TEST_F(StopTest, ExitDuringARunEndsTheProgram) {
  StartSearchingRun(false);
  ClickTrayIcon();
  ASSERT_TRUE(desktop.WaitFor([&] { return Shown(); })) << "the tray did not show the window";
  EXPECT_EQ(desktop.Title(main), kRunning);

  const Clock::time_point clicked = Clock::now();
  desktop.Click(X(kBtnExit), Y(kBtnExit));
  // Once the window has gone the close is handled: the picture comes back
  // while the program may still be ending.
  ASSERT_TRUE(desktop.WaitFor([&] { return !Shown(); }, 5s)) << "the window stayed";
  TargetCommand("show");
  ASSERT_TRUE(brellix.waitForFinished(5000)) << "the program did not end";
  std::printf("EXIT during a run: the program ended %.2f s after the click\n",
              SecondsSince(clicked));
  EXPECT_EQ(brellix.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(brellix.exitCode(), 0);

  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(TargetEvents().empty()) << targetOutput;
}

// A search that takes minutes: a white window with one black pixel every
// 200 pixels across and down, and an all-white 200x200 picture searched with
// similarity 90. Every position agrees with the picture except at the one
// black pixel it covers, which lies in another row and column of the
// picture at every position, so each position costs thousands of
// comparisons. The window's bottom strip, outside the search area, is all
// white: the picture is captured from there.
struct LongSearchCase {
  const char* id;
  // `brellix --stop` and then `brellix --show` at once; else the stop hot
  // key and then Capture Picture at once.
  bool remote;
};

class LongSearchTest : public StopTest, public testing::WithParamInterface<LongSearchCase> {};

TEST_P(LongSearchTest, StopDuringAMinuteLongSearchEndsTheRunAndNothingIsClicked) {
  constexpr int kSide = 200;
  constexpr int kStrip = 300;
  // The window beside the main window, never over it, above the tray.
  const Rect shown = desktop.ClientRect(main);
  const int screenWidth = desktop.ScreenWidth();
  const bool leftFree = shown.x > screenWidth - (shown.x + shown.width);
  const int left = leftFree ? 0 : shown.x + shown.width + 40;
  const int width = leftFree ? shown.x - 40 : screenWidth - left - 20;
  const int height = desktop.ScreenHeight() - 120;
  ASSERT_GT(width, 4 * kSide);
  ::Display* painter = XOpenDisplay(session.Name().c_str());
  ASSERT_NE(painter, nullptr);
  {
    // Managed, so that the capture's picker comes above it.
    TestWindow window(painter, left, 0, width, height, ButtonPressMask, true);
    const Rect placed = desktop.ClientRect(window.Id());
    ASSERT_EQ(placed.width, width);
    const int top = placed.y;
    const int searchBottom = height - kStrip;
    // What the capture's picker uncovers comes back white at once.
    XSetWindowBackground(painter, window.Id(), WhitePixel(painter, DefaultScreen(painter)));
    XClearWindow(painter, window.Id());
    XSync(painter, False);
    const auto paintLattice = [&] {
      window.PaintTrueColor24([&](int x, int y) {
        const bool odd = y < searchBottom && x % kSide == kSide / 2 && y % kSide == kSide / 2;
        return odd ? 0x000000u : 0xffffffu;
      });
    };

    const int x0 = placed.x;
    Capture(kBtnBMP, x0 + 50, top + searchBottom + 50, x0 + 50 + kSide,
            top + searchBottom + 50 + kSide);
    paintLattice();
    TypeInto(kEdBMPSimilar, "90");
    TypeInto(kEdIntSecond, "0");
    TypeInto(kEdIntTen, "1");
    ClickOn(kRbPart);
    TypeInto(kEdColorL, std::to_string(x0));
    TypeInto(kEdColorT, std::to_string(top));
    TypeInto(kEdColorR, std::to_string(x0 + width));
    TypeInto(kEdColorB, std::to_string(top + searchBottom));
    ClickOn(kBtnStart);
    ASSERT_TRUE(desktop.WaitFor([&] { return HiddenRunning(); })) << desktop.Title(main);
    // The wait phase lasts a second; the first click tick then searches.
    std::this_thread::sleep_for(2500ms);
    const double cpuBefore = CpuSeconds();
    std::this_thread::sleep_for(500ms);
    std::printf("during the search the program took %.0f %% of a core\n",
                200 * (CpuSeconds() - cpuBefore));

    const Clock::time_point stopped = Clock::now();
    if (GetParam().remote) {
      // The window shown again while the search told to stop may still be
      // reading the kept grab.
      EXPECT_EQ(QProcess::execute(QStringLiteral(BRELLIX_APP_PATH), {QStringLiteral("--stop")}), 0);
      EXPECT_EQ(QProcess::execute(QStringLiteral(BRELLIX_APP_PATH), {QStringLiteral("--show")}), 0);
    } else {
      desktop.Keys({"Control_L", "F3"});
    }
    ASSERT_TRUE(desktop.WaitFor([&] { return ShownIdle(); }))
        << "the run did not end: " << desktop.Title(main);
    std::printf("%s: the window was back and idle %.2f s after the stop\n", GetParam().id,
                SecondsSince(stopped));
    if (!GetParam().remote) {
      // Capture Picture at once, through the same screen service, while the
      // search told to stop may still be reading the kept grab: the capture
      // waits for it, and the same picture comes again.
      Capture(kBtnBMP, x0 + 50, top + searchBottom + 50, x0 + 50 + kSide,
              top + searchBottom + 50 + kSide);
    }
    ASSERT_EQ(brellix.state(), QProcess::Running);

    // The picture is everywhere now: a run still going would click.
    window.PaintTrueColor24([](int, int) { return 0xffffffu; });
    std::this_thread::sleep_for(1500ms);
    ::XEvent event;
    EXPECT_FALSE(XCheckWindowEvent(painter, window.Id(), ButtonPressMask, &event))
        << "a click came after the stop, at " << event.xbutton.x << "," << event.xbutton.y;
    EXPECT_EQ(desktop.Title(main), kIdle);

    // Started again, the run clicks the picture at once: the check above
    // would have seen a click. The search told to stop has ended by then.
    desktop.Keys({"Control_L", "F2"});
    EXPECT_TRUE(desktop.WaitFor(
        [&] { return XCheckWindowEvent(painter, window.Id(), ButtonPressMask, &event) != 0; }, 20s))
        << "the run did not click: " << desktop.Title(main);
    desktop.Keys({"Control_L", "F3"});
    EXPECT_TRUE(desktop.WaitFor([&] { return ShownIdle(); })) << desktop.Title(main);
  }
  XCloseDisplay(painter);
  Exit();
}

INSTANTIATE_TEST_SUITE_P(Ways, LongSearchTest,
                         testing::Values(LongSearchCase{"StopHotKeyThenCapture", false},
                                         LongSearchCase{"StopCommandThenShow", true}),
                         [](const testing::TestParamInfo<LongSearchCase>& info) {
                           return std::string(info.param.id);
                         });

}  // namespace
}  // namespace brellix::test
