// The capture commands of the real program as a user meets them: at Qt
// scale factors above 1, over a target that changes how it looks while the
// pointer rests on it, and with a second monitor beside the primary one.
#include <QProcess>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/x11/app_program.h"

namespace brellix::test {
namespace {

using namespace std::chrono_literals;

// True when `wanted` lies somewhere in `area`, pixel for pixel.
bool Contains(const Pixels& area, const Pixels& wanted) {
  for (int top = 0; top + wanted.height <= area.height; ++top) {
    for (int left = 0; left + wanted.width <= area.width; ++left) {
      bool same = true;
      for (int y = 0; y < wanted.height && same; ++y) {
        for (int x = 0; x < wanted.width && same; ++x) {
          same = area.At(left + x, top + y) == wanted.At(x, y);
        }
      }
      if (same) return true;
    }
  }
  return false;
}

class CaptureTest : public ProgramTest {
 protected:
  // Capture Picture by a drag over the target's picture: the preview then
  // shows the target's pixels, one screen pixel each.
  void CaptureTargetPicture() {
    Capture(kBtnBMP, picture.x, picture.y, picture.x + kPictureWidth, picture.y + kPictureHeight);
    const Rect place = Area(kImageBMP);
    const Rect around{place.x - 2, place.y - 2, place.width + 4, place.height + 4};
    EXPECT_TRUE(desktop.WaitFor([&] { return Contains(desktop.Grab(around), shownPicture); }))
        << "the preview does not show the target's picture";
  }

  // A run counted to one click, half a second after the wait phase: it
  // clicks the centre of the target's picture once.
  void RunOnceOnTheTarget() {
    ClickOn(kRbStopClick);
    TypeInto(kEdStopTimes, "1");
    TypeInto(kEdIntSecond, "0");
    TypeInto(kEdIntTen, "5");
    ASSERT_TRUE(TargetEvents().empty()) << targetOutput;
    ClickOn(kBtnStart);
    ASSERT_TRUE(desktop.WaitFor([&] { return !desktop.Viewable(main); }));
    ASSERT_TRUE(desktop.WaitFor(
        [&] { return desktop.Viewable(main) && desktop.Title(main) == kIdle; }, 20s))
        << "the run did not end: " << desktop.Title(main);
    std::this_thread::sleep_for(500ms);
    const std::vector<ButtonEvent> events = TargetEvents();
    ASSERT_EQ(events.size(), 2u) << targetOutput;
    const char* const kinds[] = {"press", "release"};
    for (size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].kind, kinds[i]);
      EXPECT_EQ(events[i].x, picture.x + kPictureWidth / 2);
      EXPECT_EQ(events[i].y, picture.y + kPictureHeight / 2);
    }
  }
};

// The program under QT_SCALE_FACTOR: its windows in device-independent
// pixels, the screen, the picker's snapshot and the clicks in screen pixels.
class ScaledTest : public CaptureTest, public testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    scale = std::stod(GetParam());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(GetParam()));
    Launch(environment);
  }
};

TEST_P(ScaledTest, CapturePictureTakesTheTargetsPixelsAndARunClicksItsCentre) {
  StartTarget(150, 120);
  CaptureTargetPicture();
  RunOnceOnTheTarget();
  Exit();
}

TEST_P(ScaledTest, CaptureScopeWritesTheDraggedEdgesInScreenPixels) {
  // Dragged from the bottom right to the top left, near the screen's far
  // corner: the whole screen can be selected.
  const int right = desktop.ScreenWidth() - 1;
  const int bottom = desktop.ScreenHeight() - 1;
  Capture(kButton1, right, bottom, 611, 523);
  EXPECT_EQ(TextOf(kEdColorL), "611");
  EXPECT_EQ(TextOf(kEdColorT), "523");
  EXPECT_EQ(TextOf(kEdColorR), std::to_string(right));
  EXPECT_EQ(TextOf(kEdColorB), std::to_string(bottom));
  Exit();
}

INSTANTIATE_TEST_SUITE_P(Factors, ScaledTest, testing::Values("2", "1.5"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return info.param == std::string("2") ? std::string("Two")
                                                                 : std::string("OneAndAHalf");
                         });

TEST_F(CaptureTest, AHoveredTargetIsCapturedAsTheFrozenScreenShowedIt) {
  desktop.MoveTo(5, 5);
  StartTarget(150, 120, "hover");
  CaptureTargetPicture();
  // The drag ended on the target: it is drawn hovered now, unlike what the
  // user chose from.
  EXPECT_TRUE(desktop.WaitFor([&] { return desktop.Grab(picture).At(0, 0) == kHoverFrame; }))
      << "the target is not drawn hovered";
  // START moves the pointer away; the run finds the picture and clicks it.
  RunOnceOnTheTarget();
  Exit();
}

TEST_F(CaptureTest, EscapeARightClickOrAClickWithoutADragLeaveThePictureAsItWas) {
  desktop.MoveTo(5, 5);
  StartTarget(150, 120);
  CaptureTargetPicture();
  const Pixels preview = desktop.Grab(Area(kImageBMP));

  struct Case {
    const char* how;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"Escape", [&] { desktop.Keys({"Escape"}); }},
      {"right click",
       [&] {
         desktop.MoveTo(400, 300);
         desktop.Press(3);
         desktop.Release(3);
       }},
      {"a click, then Escape",
       [&] {
         desktop.Drag(400, 300, 401, 300);
         std::this_thread::sleep_for(300ms);
         EXPECT_TRUE(PickerShown()) << "a click without a drag ended the picker";
         desktop.Keys({"Escape"});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    ClickOn(kBtnBMP);
    ASSERT_TRUE(desktop.WaitFor([&] { return !desktop.Viewable(main) && PickerShown(); }))
        << "no picker";
    c.act();
    ASSERT_TRUE(desktop.WaitFor([&] { return desktop.Viewable(main) && !PickerShown(); }))
        << "the picker did not end";
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(desktop.Grab(Area(kImageBMP)), preview);
  }
  Exit();
}

// Two monitors on the one X screen: the primary on the left, another on the
// right, both set up before the program starts and removed afterwards.
class TwoMonitorTest : public CaptureTest {
 protected:
  static bool Xrandr(const QStringList& arguments) {
    QProcess xrandr;
    xrandr.start(QStringLiteral("xrandr"), arguments);
    return xrandr.waitForFinished(10000) && xrandr.exitStatus() == QProcess::NormalExit &&
           xrandr.exitCode() == 0;
  }

  void SetUp() override {
    App();
    ASSERT_TRUE(desktop.Open());
    half = desktop.ScreenWidth() / 2;
    const QString height = QString::number(desktop.ScreenHeight());
    const QString width = QString::number(half);
    // "*" makes a monitor the primary one; the left one takes the screen's output.
    ASSERT_TRUE(Xrandr({QStringLiteral("--setmonitor"), QStringLiteral("*brellix-left"),
                        width + "/254x" + height + "/286+0+0", QStringLiteral("screen")}));
    monitors = true;
    ASSERT_TRUE(
        Xrandr({QStringLiteral("--setmonitor"), QStringLiteral("brellix-right"),
                width + "/254x" + height + "/286+" + width + "+0", QStringLiteral("none")}));
    pickerWidth = half;
    Launch();
  }

  void TearDown() override {
    CaptureTest::TearDown();
    if (monitors) {
      Xrandr({QStringLiteral("--delmonitor"), QStringLiteral("brellix-right")});
      Xrandr({QStringLiteral("--delmonitor"), QStringLiteral("brellix-left")});
    }
  }

  int half = 0;
  bool monitors = false;
};

TEST_F(TwoMonitorTest, APressOutsideThePickersMonitorReachesNoOtherWindow) {
  StartTarget(half + 300, 200);
  ASSERT_GE(picture.x, half) << "the target is not on the second monitor";
  // Over the target on the second monitor: the picker holds the pointer,
  // and the positions come as they are.
  Capture(kButton1, picture.x + 4, picture.y + 6, picture.x + 30, picture.y + 20);
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(TargetEvents().empty()) << targetOutput;
  EXPECT_EQ(TextOf(kEdColorL), std::to_string(picture.x + 4));
  EXPECT_EQ(TextOf(kEdColorT), std::to_string(picture.y + 6));
  EXPECT_EQ(TextOf(kEdColorR), std::to_string(picture.x + 30));
  EXPECT_EQ(TextOf(kEdColorB), std::to_string(picture.y + 20));
  Exit();
}

}  // namespace
}  // namespace brellix::test
