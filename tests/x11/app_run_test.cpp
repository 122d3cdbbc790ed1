// The whole program as a user runs it: it starts centred and on top, captures
// a picture from a target window that reports the clicks it receives, runs
// two clicks on it, captures a scope and ends on EXIT.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/x11/app_program.h"

namespace brellix::test {
namespace {

using namespace std::chrono_literals;

TEST_F(ProgramTest, StartsCentredOnTopAndIdleAndExitEndsIt) {
  EXPECT_EQ(desktop.Title(main), kIdle);
  const Rect window = desktop.ClientRect(main);
  EXPECT_EQ(window.width, 413);
  EXPECT_GT(menuHeight, 10);
  EXPECT_LT(menuHeight, 40);
  EXPECT_NEAR(window.CentreX(), desktop.ScreenWidth() / 2, 1);
  EXPECT_NEAR(window.CentreY(), desktop.ScreenHeight() / 2, 1);
  EXPECT_TRUE(OnTop());
  EXPECT_TRUE(desktop.WaitFor([&] { return LooksEnabled(kBtnStart); }));
  EXPECT_FALSE(LooksEnabled(kBtnStop));

  Exit();
}

TEST_F(ProgramTest, ACapturedPictureIsClickedTwiceAndTheWindowComesBack) {
  StartTarget(150, 120);

  // Capture Picture: the preview shows what was dragged over.
  Capture(kBtnBMP, picture.x, picture.y, picture.x + kPictureWidth, picture.y + kPictureHeight);
  const Rect preview{origin.x + kImageBMP.x, origin.y + kImageBMP.y, kPictureWidth, kPictureHeight};
  EXPECT_TRUE(desktop.WaitFor([&] { return desktop.Grab(preview) == shownPicture; }))
      << "the preview does not show the picture";

  // Two clicks, half a second apart.
  ClickOn(kRbStopClick);
  TypeInto(kEdStopTimes, "2");
  TypeInto(kEdIntSecond, "0");
  TypeInto(kEdIntTen, "5");
  EXPECT_EQ(TextOf(kEdStopTimes), "2");
  EXPECT_EQ(TextOf(kEdIntSecond), "0");
  EXPECT_EQ(TextOf(kEdIntTen), "5");
  ASSERT_TRUE(TargetEvents().empty());

  ClickOn(kBtnStart);
  ASSERT_TRUE(desktop.WaitFor([&] { return !desktop.Viewable(main); }));
  EXPECT_EQ(desktop.Title(main), kRunning);
  ASSERT_TRUE(
      desktop.WaitFor([&] { return desktop.Viewable(main) && desktop.Title(main) == kIdle; }, 20s))
      << "the run did not end: " << desktop.Title(main);
  // Any further click would come within an interval or two.
  std::this_thread::sleep_for(1500ms);
  const std::vector<ButtonEvent> events = TargetEvents();
  ASSERT_EQ(events.size(), 4u) << targetOutput;
  const int centreX = picture.x + kPictureWidth / 2;
  const int centreY = picture.y + kPictureHeight / 2;
  const char* const kinds[] = {"press", "release", "press", "release"};
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, kinds[i]);
    EXPECT_EQ(events[i].button, 1);  // Qt::LeftButton
    EXPECT_EQ(events[i].x, centreX) << targetOutput;
    EXPECT_EQ(events[i].y, centreY);
  }
  EXPECT_TRUE(desktop.WaitFor([&] { return LooksEnabled(kBtnStart); }));
  EXPECT_FALSE(LooksEnabled(kBtnStop));

  Exit();
}

TEST_F(ProgramTest, AHoverStyledTargetIsClickedEveryTimeAtTheDefaults) {
  // The target draws a frame around its picture while the pointer is over
  // it: a pointer left on it after a click would hide the picture from the
  // next tick. The panel returns the pointer after each click by default.
  desktop.MoveTo(5, 5);
  StartTarget(150, 120, "hover");
  Capture(kBtnBMP, picture.x, picture.y, picture.x + kPictureWidth, picture.y + kPictureHeight);
  ClickOn(kRbStopClick);
  TypeInto(kEdStopTimes, "3");
  TypeInto(kEdIntSecond, "0");
  TypeInto(kEdIntTen, "3");
  ASSERT_TRUE(TargetEvents().empty());

  ClickOn(kBtnStart);
  ASSERT_TRUE(
      desktop.WaitFor([&] { return desktop.Viewable(main) && desktop.Title(main) == kIdle; }, 20s))
      << "the run did not end: " << desktop.Title(main);
  std::this_thread::sleep_for(1s);
  const std::vector<ButtonEvent> events = TargetEvents();
  ASSERT_EQ(events.size(), 6u) << targetOutput;
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, i % 2 ? "release" : "press");
    EXPECT_EQ(events[i].x, picture.x + kPictureWidth / 2);
    EXPECT_EQ(events[i].y, picture.y + kPictureHeight / 2);
  }
  // The pointer is back off the target, which is drawn at rest.
  EXPECT_TRUE(desktop.WaitFor([&] { return desktop.Grab(picture).At(0, 0) != kHoverFrame; }));

  Exit();
}

TEST_F(ProgramTest, CaptureScopeWritesTheDraggedEdges) {
  // Dragged from the bottom right to the top left.
  Capture(kButton1, 700, 640, 610, 520);
  EXPECT_EQ(TextOf(kEdColorL), "610");
  EXPECT_EQ(TextOf(kEdColorT), "520");
  EXPECT_EQ(TextOf(kEdColorR), "700");
  EXPECT_EQ(TextOf(kEdColorB), "640");
  EXPECT_EQ(desktop.Title(main), kIdle);

  Exit();
}

TEST(ProgramWithoutDisplay, SaysSoInOneLineAndEnds) {
  App();
  for (const char* display : {"", ":99999"}) {
    SCOPED_TRACE(display);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (*display == 0) {
      environment.remove(QStringLiteral("DISPLAY"));
    } else {
      environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    }
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(BRELLIX_APP_PATH), {});
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(program.exitCode(), 0);
    const QString error = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_TRUE(error.startsWith(QStringLiteral("brellix: "))) << error.toStdString();
    EXPECT_EQ(error.count(QLatin1Char('\n')), 1) << error.toStdString();
    EXPECT_TRUE(program.readAllStandardOutput().isEmpty());
  }
}

}  // namespace
}  // namespace brellix::test
