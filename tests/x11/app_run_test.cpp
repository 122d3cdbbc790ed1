// The whole program as a user runs it: `brellix` started as a process of its
// own on the X test session and driven through XTest from a second
// connection, with a target window that shows a picture and reports the
// clicks it receives.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/x11/app_desktop.h"

namespace brellix::test {
namespace {

using namespace std::chrono_literals;

const char* const kIdle = "Brellix 2.2";
const char* const kRunning = "Brellix 2.2  running..";

// Places in the client area below the menu, as the window's layout has them:
// the panel at (8, 2), its group boxes inside it.
struct Place {
  int x, y, width, height;
};
constexpr Place kBtnBMP{8 + 8 + 4, 2 + 4 + 16, 63, 56};
constexpr Place kImageBMP{8 + 8 + 71 + 2, 2 + 4 + 14 + 2, 110, 60};
constexpr Place kButton1{8 + 8 + 5 + 5, 2 + 4 + 113 + 57, 50, 54};
constexpr int kPanel2X = 8 + 8 + 5 + 57;
constexpr int kPanel2Y = 2 + 4 + 113 + 55;
constexpr Place kEdColorL{kPanel2X + 21, kPanel2Y + 5, 36, 21};
constexpr Place kEdColorR{kPanel2X + 77, kPanel2Y + 5, 37, 21};
constexpr Place kEdColorT{kPanel2X + 21, kPanel2Y + 33, 36, 21};
constexpr Place kEdColorB{kPanel2X + 77, kPanel2Y + 33, 37, 21};
constexpr Place kRbStopClick{8 + 205 + 11, 2 + 86 + 49, 105, 17};
constexpr Place kEdStopTimes{8 + 205 + 103, 2 + 86 + 47, 30, 21};
constexpr Place kEdIntSecond{8 + 8 + 99, 2 + 247 + 58, 29, 21};
constexpr Place kEdIntTen{8 + 8 + 146, 2 + 247 + 58, 29, 21};
constexpr Place kBtnStart{10, 354, 117, 29};
constexpr Place kBtnStop{146, 354, 117, 29};
constexpr Place kBtnExit{283, 354, 117, 29};

constexpr int kPictureWidth = 48;
constexpr int kPictureHeight = 32;

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "app_run_x11";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

struct ButtonEvent {
  std::string kind;
  int button, x, y;
};

class ProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(desktop.Open()) << "no X display";
    brellix.setProcessChannelMode(QProcess::ForwardedChannels);
    brellix.start(QStringLiteral(BRELLIX_APP_PATH), {});
    ASSERT_TRUE(brellix.waitForStarted());
    ASSERT_TRUE(desktop.WaitFor([&] {
      main = desktop.FindWindow(kIdle);
      return main != 0 && desktop.Viewable(main);
    })) << "the main window did not appear";
    // Its client area is what lies below the menu.
    const Rect window = desktop.ClientRect(main);
    menuHeight = window.height - 390;
    origin = {window.x, window.y + menuHeight, 413, 390};
  }

  void TearDown() override {
    for (QProcess* process : {&brellix, &target}) {
      if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished();
      }
    }
  }

  int X(const Place& place) const { return origin.x + place.x + place.width / 2; }
  int Y(const Place& place) const { return origin.y + place.y + place.height / 2; }
  Rect Area(const Place& place) const {
    return {origin.x + place.x, origin.y + place.y, place.width, place.height};
  }
  void ClickOn(const Place& place) { desktop.Click(X(place), Y(place)); }

  // Replaces an edit's text as a user does: click, select all, type.
  void TypeInto(const Place& place, const std::string& text) {
    ClickOn(place);
    desktop.Keys({"Control_L", "a"});
    desktop.Type(text);
  }

  // What an edit holds: selected, it is the PRIMARY selection.
  std::string TextOf(const Place& place) {
    ClickOn(place);
    desktop.Keys({"Control_L", "a"});
    std::string text;
    desktop.WaitFor([&] { return !(text = desktop.PrimarySelection()).empty(); }, 5s);
    return text;
  }

  // A button's caption is blue while it is enabled and grey while disabled.
  bool LooksEnabled(const Place& place) {
    const Pixels pixels = desktop.Grab(Area(place));
    const auto blue = std::count_if(pixels.values.begin(), pixels.values.end(), [](uint32_t v) {
      return (v & 0xff) > 0xc0 && ((v >> 8) & 0xff) < 0x40 && ((v >> 16) & 0xff) < 0x40;
    });
    return blue > 20;
  }

  // The window of the region picker: another window of the program covering
  // the screen's top-left corner.
  bool PickerShown() {
    for (unsigned long window : desktop.WindowsOf(brellix.processId())) {
      const Rect area = desktop.ClientRect(window);
      if (window != main && desktop.Viewable(window) && area.x == 0 && area.y == 0 &&
          area.width == desktop.ScreenWidth()) {
        return true;
      }
    }
    return false;
  }

  // Runs a capture command: its button, a drag over the picker, and the
  // main window back.
  void Capture(const Place& button, int fromX, int fromY, int toX, int toY) {
    ClickOn(button);
    ASSERT_TRUE(desktop.WaitFor([&] { return !desktop.Viewable(main) && PickerShown(); }))
        << "no picker";
    desktop.Drag(fromX, fromY, toX, toY);
    ASSERT_TRUE(desktop.WaitFor([&] { return desktop.Viewable(main) && !PickerShown(); }))
        << "the main window did not come back";
  }

  std::vector<ButtonEvent> TargetEvents() {
    target.waitForReadyRead(50);
    targetOutput += target.readAllStandardOutput().toStdString();
    std::vector<ButtonEvent> events;
    std::istringstream lines(targetOutput);
    ButtonEvent event;
    while (lines >> event.kind >> event.button >> event.x >> event.y) events.push_back(event);
    return events;
  }

  Desktop desktop;
  QProcess brellix;
  QProcess target;
  std::string targetOutput;
  unsigned long main = 0;
  int menuHeight = 0;
  Rect origin;
};

TEST_F(ProgramTest, StartsCentredOnTopAndIdleAndExitEndsIt) {
  EXPECT_EQ(desktop.Title(main), kIdle);
  const Rect window = desktop.ClientRect(main);
  EXPECT_EQ(window.width, 413);
  EXPECT_GT(menuHeight, 10);
  EXPECT_LT(menuHeight, 40);
  EXPECT_NEAR(window.CentreX(), desktop.ScreenWidth() / 2, 1);
  EXPECT_NEAR(window.CentreY(), desktop.ScreenHeight() / 2, 1);
  const std::vector<std::string> state = desktop.WindowState(main);
  EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_ABOVE"), state.end());
  EXPECT_TRUE(desktop.WaitFor([&] { return LooksEnabled(kBtnStart); }));
  EXPECT_FALSE(LooksEnabled(kBtnStop));

  ClickOn(kBtnExit);
  ASSERT_TRUE(brellix.waitForFinished(10000));
  EXPECT_EQ(brellix.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(brellix.exitCode(), 0);
}

TEST_F(ProgramTest, ACapturedPictureIsClickedTwiceAndTheWindowComesBack) {
  target.start(QStringLiteral(BRELLIX_TARGET_PATH), {QStringLiteral("150"), QStringLiteral("120")});
  ASSERT_TRUE(target.waitForStarted());
  unsigned long targetWindow = 0;
  ASSERT_TRUE(desktop.WaitFor([&] {
    targetWindow = desktop.FindWindow("brellix-test-target");
    return targetWindow != 0 && desktop.Viewable(targetWindow);
  }));
  const Rect targetArea = desktop.ClientRect(targetWindow);
  const Rect picture{targetArea.x + 40, targetArea.y + 40, kPictureWidth, kPictureHeight};
  // The target shows its picture: its top-left pixel has the known colour.
  ASSERT_TRUE(desktop.WaitFor([&] { return desktop.Grab(picture).At(0, 0) == 0x1edc00u; }));
  const Pixels expected = desktop.Grab(picture);

  // Capture Picture: the preview shows what was dragged over.
  Capture(kBtnBMP, picture.x, picture.y, picture.x + kPictureWidth, picture.y + kPictureHeight);
  const Rect preview{origin.x + kImageBMP.x, origin.y + kImageBMP.y, kPictureWidth, kPictureHeight};
  EXPECT_TRUE(desktop.WaitFor([&] { return desktop.Grab(preview) == expected; }))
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
    EXPECT_EQ(events[i].x, centreX);
    EXPECT_EQ(events[i].y, centreY);
  }
  EXPECT_TRUE(desktop.WaitFor([&] { return LooksEnabled(kBtnStart); }));
  EXPECT_FALSE(LooksEnabled(kBtnStop));

  ClickOn(kBtnExit);
  ASSERT_TRUE(brellix.waitForFinished(10000));
  EXPECT_EQ(brellix.exitCode(), 0);
}

TEST_F(ProgramTest, CaptureScopeWritesTheDraggedEdges) {
  // Dragged from the bottom right to the top left.
  Capture(kButton1, 700, 640, 610, 520);
  EXPECT_EQ(TextOf(kEdColorL), "610");
  EXPECT_EQ(TextOf(kEdColorT), "520");
  EXPECT_EQ(TextOf(kEdColorR), "700");
  EXPECT_EQ(TextOf(kEdColorB), "640");
  EXPECT_EQ(desktop.Title(main), kIdle);

  ClickOn(kBtnExit);
  ASSERT_TRUE(brellix.waitForFinished(10000));
  EXPECT_EQ(brellix.exitCode(), 0);
}

}  // namespace
}  // namespace brellix::test
