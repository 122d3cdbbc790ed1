#pragma once

// The program under test on the X test session: `brellix` started as a
// process of its own and driven through XTest from a second connection,
// beside a target window (app_target) that shows a picture and reports the
// clicks it receives.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/MainWindowPlaces.h"
#include "tests/support/TargetWindow.h"
#include "tests/x11/app_desktop.h"

namespace brellix::test {

using namespace std::chrono_literals;

inline QCoreApplication& App() {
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

// What a program run to its end left: its exit status (-1 when it crashed or
// did not end within 20 s) and its output.
struct Finished {
  int exitCode = -1;
  std::string out, err;
};

// Runs `program` with `arguments` to its end, with the session's environment
// (or `environment`) and from the test's folder (or `folder`).
inline Finished RunToEnd(
    const QString& program, const QStringList& arguments,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
    const QString& folder = QString()) {
  QProcess process;
  process.setProcessEnvironment(environment);
  if (!folder.isEmpty()) process.setWorkingDirectory(folder);
  process.start(program, arguments);
  Finished result;
  if (!process.waitForFinished(20000)) {
    process.kill();
    process.waitForFinished();
    return result;
  }
  result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.out = process.readAllStandardOutput().toStdString();
  result.err = process.readAllStandardError().toStdString();
  return result;
}

class ProgramTest : public testing::Test {
 protected:
  void SetUp() override { Launch(); }

  // Starts the program and waits for its main window.
  void Launch(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    App();
    ASSERT_TRUE(desktop.Open()) << "no X display";
    brellix.setProcessChannelMode(QProcess::ForwardedChannels);
    brellix.setProcessEnvironment(environment);
    brellix.start(QStringLiteral(BRELLIX_APP_PATH), {});
    ASSERT_TRUE(brellix.waitForStarted());
    ASSERT_TRUE(desktop.WaitFor([&] {
      main = desktop.FindWindow(kIdle);
      return main != 0 && desktop.Viewable(main);
    })) << "the main window did not appear; "
        << WhatTheProgramDid();
    // Its client area is what lies below the menu, `scale` screen pixels
    // for each of the window's own.
    const Rect window = desktop.ClientRect(main);
    menuHeight = window.height - Scaled(kClientHeight);
    origin = {window.x, window.y + menuHeight, Scaled(kClientWidth), Scaled(kClientHeight)};
    if (pickerWidth == 0) pickerWidth = desktop.ScreenWidth();
  }

  int Scaled(double length) const { return static_cast<int>(length * scale); }

  // For a start that showed no window: whether the program still runs (and
  // the titles of its windows) or how it ended.
  std::string WhatTheProgramDid() {
    if (brellix.state() == QProcess::NotRunning) {
      return brellix.exitStatus() == QProcess::NormalExit
                 ? "the program ended with status " + std::to_string(brellix.exitCode())
                 : std::string("the program was killed or crashed");
    }
    std::string titles;
    for (const unsigned long window : desktop.WindowsOf(static_cast<long>(brellix.processId()))) {
      titles +=
          " \"" + desktop.Title(window) + "\"" + (desktop.Viewable(window) ? "" : " (unmapped)");
    }
    return "the program runs, its windows:" + (titles.empty() ? std::string(" none") : titles);
  }

  void TearDown() override {
    for (QProcess* process : {&brellix, &target}) {
      if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished();
      }
    }
  }

  int X(const Place& place) const { return origin.x + Scaled(place.x + place.width / 2.0); }
  int Y(const Place& place) const { return origin.y + Scaled(place.y + place.height / 2.0); }
  Rect Area(const Place& place) const {
    return {origin.x + Scaled(place.x), origin.y + Scaled(place.y), Scaled(place.width),
            Scaled(place.height)};
  }
  void ClickOn(const Place& place) { desktop.Click(X(place), Y(place)); }

  bool Shown() { return desktop.Viewable(main); }
  bool ShownIdle() { return Shown() && desktop.Title(main) == kIdle; }
  bool HiddenRunning() { return !Shown() && desktop.Title(main) == kRunning; }
  bool OnTop() {
    const std::vector<std::string> state = desktop.WindowState(main);
    return std::find(state.begin(), state.end(), "_NET_WM_STATE_ABOVE") != state.end();
  }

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
  // the primary monitor from the screen's top-left corner.
  bool PickerShown() {
    for (unsigned long window : desktop.WindowsOf(brellix.processId())) {
      const Rect area = desktop.ClientRect(window);
      if (window != main && desktop.Viewable(window) && area.x == 0 && area.y == 0 &&
          area.width == pickerWidth) {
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

  // The program's icon in the tray: the tray panel holds nothing else.
  void ClickTrayIcon(int clicks = 1) {
    unsigned long tray = 0;
    ASSERT_TRUE(desktop.WaitFor([&] {
      tray = desktop.FindViewableByClass("trayer");
      return tray != 0 && desktop.ClientRect(tray).width >= 16;
    })) << "no tray";
    const Rect area = desktop.ClientRect(tray);
    desktop.MoveTo(area.CentreX(), area.CentreY());
    std::this_thread::sleep_for(50ms);
    for (int i = 0; i < clicks; ++i) {
      desktop.Press(1);
      desktop.Release(1);
      std::this_thread::sleep_for(60ms);
    }
  }

  // The target window near (left, top), its picture shown; `picture` is
  // where the picture lies on the screen, `shownPicture` what it shows.
  // `mode` "hover" makes it draw a frame into the picture while the pointer
  // is over it, as toolkit buttons do.
  void StartTarget(int left, int top, const char* mode = nullptr) {
    QStringList arguments{QString::number(left), QString::number(top)};
    if (mode != nullptr) arguments << QString::fromLatin1(mode);
    target.start(QStringLiteral(BRELLIX_TARGET_PATH), arguments);
    ASSERT_TRUE(target.waitForStarted());
    unsigned long window = 0;
    ASSERT_TRUE(desktop.WaitFor([&] {
      window = desktop.FindWindow(kTargetTitle);
      return window != 0 && desktop.Viewable(window);
    })) << "no target window";
    const Rect area = desktop.ClientRect(window);
    picture = {area.x + kPictureLeft, area.y + kPictureTop, kPictureWidth, kPictureHeight};
    // Its top-left pixel has the known colour once the picture is shown.
    ASSERT_TRUE(desktop.WaitFor([&] {
      return desktop.Grab(picture).At(0, 0) == PicturePixel(0, 0);
    })) << "the target does not show its picture";
    shownPicture = desktop.Grab(picture);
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

  // Clicks EXIT and checks that the program ends normally.
  void Exit() {
    ClickOn(kBtnExit);
    ASSERT_TRUE(brellix.waitForFinished(10000)) << "the program did not end";
    EXPECT_EQ(brellix.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(brellix.exitCode(), 0);
  }

  Desktop desktop;
  QProcess brellix;
  QProcess target;
  std::string targetOutput;
  Rect picture;
  Pixels shownPicture;
  unsigned long main = 0;
  int menuHeight = 0;
  Rect origin;
  // Qt's device pixel ratio of the program (QT_SCALE_FACTOR), and the width
  // of its primary monitor (0: the whole screen's).
  double scale = 1;
  int pickerWidth = 0;
};

}  // namespace brellix::test
