// Quitting always quits: --quit, the tray menu's Quit, SIGTERM and SIGINT end
// the program normally in every state it can be in, the window shown or
// hidden, a run waiting or clicking, the region picker or a box open. While
// the picker is open --start is refused and --stop waits for it to close.
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/x11/app_program.h"

namespace brellix::test {
namespace {

using namespace std::chrono_literals;

Finished Brellix(const QString& option) {
  return RunToEnd(QStringLiteral(BRELLIX_APP_PATH), {option});
}

enum class Way { Remote, TrayMenu, Term, Interrupt };

const char* Name(Way way) {
  switch (way) {
    case Way::Remote:
      return "--quit";
    case Way::TrayMenu:
      return "tray menu Quit";
    case Way::Term:
      return "SIGTERM";
    case Way::Interrupt:
      return "SIGINT";
  }
  return "";
}

class QuitTest : public ProgramTest {
 protected:
  // A fresh program for every case but the first, which SetUp started.
  void Relaunch() {
    if (brellix.state() == QProcess::NotRunning) Launch();
  }

  int OwnViewableWindows() {
    int shown = 0;
    for (unsigned long window : desktop.WindowsOf(brellix.processId())) {
      if (desktop.Viewable(window)) ++shown;
    }
    return shown;
  }

  void OpenTrayMenuAndQuit() {
    ClickTrayIcon(0);  // only points at it
    desktop.Press(3);
    desktop.Release(3);
    // The menu holds the keyboard once shown: its last item is Quit.
    std::this_thread::sleep_for(500ms);
    desktop.Keys({"Up"});
    desktop.Keys({"Return"});
  }

  // Asks the program to end the given way; it must end normally, and no
  // click may reach the target after it has ended.
  void QuitAndExpectTheEnd(Way way) {
    switch (way) {
      case Way::Remote: {
        const Finished quit = Brellix(QStringLiteral("--quit"));
        EXPECT_EQ(quit.exitCode, 0) << quit.err;
        break;
      }
      case Way::TrayMenu:
        OpenTrayMenuAndQuit();
        break;
      case Way::Term:
      case Way::Interrupt:
        ASSERT_GT(brellix.processId(), 0);
        ::kill(static_cast<pid_t>(brellix.processId()), way == Way::Term ? SIGTERM : SIGINT);
        break;
    }
    ASSERT_TRUE(brellix.waitForFinished(10000)) << "the program did not end";
    EXPECT_EQ(brellix.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(brellix.exitCode(), 0);
    if (target.state() == QProcess::Running) {
      const size_t clicks = TargetEvents().size();
      std::this_thread::sleep_for(300ms);
      EXPECT_EQ(TargetEvents().size(), clicks) << "a click came after the end";
    }
  }

  // A captured picture of the target and a run of it every `tenths` tenths
  // of a second.
  void StartRun(const char* tenths) {
    if (target.state() == QProcess::NotRunning) StartTarget(150, 120);
    Capture(kBtnBMP, picture.x, picture.y, picture.x + kPictureWidth, picture.y + kPictureHeight);
    TypeInto(kEdIntSecond, "0");
    TypeInto(kEdIntTen, tenths);
    targetOutput += target.readAllStandardOutput().toStdString();
    ClickOn(kBtnStart);
    ASSERT_TRUE(desktop.WaitFor([&] { return HiddenRunning(); })) << desktop.Title(main);
  }
};

TEST_F(QuitTest, IdleWithTheWindowShown) {
  for (Way way : {Way::Remote, Way::TrayMenu, Way::Term, Way::Interrupt}) {
    SCOPED_TRACE(Name(way));
    Relaunch();
    QuitAndExpectTheEnd(way);
  }
}

TEST_F(QuitTest, IdleWithTheWindowInTheTray) {
  for (Way way : {Way::Remote, Way::TrayMenu, Way::Term}) {
    SCOPED_TRACE(Name(way));
    Relaunch();
    ClickTrayIcon();
    ASSERT_TRUE(desktop.WaitFor([&] { return !Shown(); }));
    QuitAndExpectTheEnd(way);
  }
}

TEST_F(QuitTest, ARunThatWaitsOrClicks) {
  const struct {
    const char* what;
    const char* tenths;
    size_t clicksFirst;  // target events seen before quitting (press and release each)
    Way way;
  } cases[] = {
      {"waiting", "3", 0, Way::Remote},
      {"clicking", "3", 4, Way::Remote},
      {"clicking", "3", 4, Way::TrayMenu},
      {"clicking", "3", 4, Way::Term},
      {"clicking every millisecond", "0", 20, Way::Remote},
      {"clicking every millisecond", "0", 20, Way::Interrupt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", " + Name(c.way));
    Relaunch();
    StartRun(c.tenths);
    ASSERT_TRUE(desktop.WaitFor([&] { return TargetEvents().size() >= c.clicksFirst; }, 15s));
    QuitAndExpectTheEnd(c.way);
  }
}

TEST_F(QuitTest, ThePickerOrABoxOpen) {
  const struct {
    const char* what;
    std::function<void()> open;
    Way way;
  } cases[] = {
      {"picker", [&] { ClickOn(kBtnBMP); }, Way::Remote},
      {"picker", [&] { ClickOn(kBtnBMP); }, Way::Term},
      // START without a picture says so in a modal message box.
      {"message box", [&] { ClickOn(kBtnStart); }, Way::Remote},
      // "About" is the second item of the menu bar, after "File".
      {"About box", [&] { desktop.Click(origin.x + 58, origin.y - menuHeight / 2); }, Way::Remote},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", " + Name(c.way));
    Relaunch();
    c.open();
    ASSERT_TRUE(desktop.WaitFor([&] {
      return std::string(c.what) == "picker" ? PickerShown() : OwnViewableWindows() == 2;
    })) << "not open";
    QuitAndExpectTheEnd(c.way);
  }
}

TEST_F(QuitTest, WhileThePickerIsOpenStartIsRefusedAndStopWaitsForIt) {
  StartTarget(150, 120);
  // The start hot key and --start while the picker is open: neither starts
  // a run once the selection is made.
  ClickOn(kBtnBMP);
  ASSERT_TRUE(desktop.WaitFor([&] { return PickerShown(); }));
  desktop.Keys({"Control_L", "F2"});
  const Finished start = Brellix(QStringLiteral("--start"));
  EXPECT_EQ(start.exitCode, 1);
  EXPECT_EQ(start.err,
            "brellix: the running Brellix refuses to start while its region picker is open\n");
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(PickerShown()) << "the hot key's presses ended the selection";
  desktop.Drag(picture.x, picture.y, picture.x + kPictureWidth, picture.y + kPictureHeight);
  ASSERT_TRUE(desktop.WaitFor([&] { return ShownIdle() && !PickerShown(); }));
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(ShownIdle()) << desktop.Title(main);
  EXPECT_TRUE(TargetEvents().empty()) << targetOutput;

  // A run; --stop while the picker is open stops it only once the picker
  // has closed, and does not bring the window over the picker.
  TypeInto(kEdIntSecond, "0");
  TypeInto(kEdIntTen, "3");
  ClickOn(kBtnStart);
  ASSERT_TRUE(desktop.WaitFor([&] { return HiddenRunning(); }));
  ClickTrayIcon();
  ASSERT_TRUE(desktop.WaitFor([&] { return Shown(); }));
  // The panel is locked during a run: Capture Picture does nothing.
  ClickOn(kBtnBMP);
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(PickerShown());
  ClickOn(kBtnStop);
  ASSERT_TRUE(desktop.WaitFor([&] { return ShownIdle(); }));

  ClickOn(kBtnBMP);
  ASSERT_TRUE(desktop.WaitFor([&] { return PickerShown(); }));
  const Finished stop = Brellix(QStringLiteral("--stop"));
  EXPECT_EQ(stop.exitCode, 0) << stop.err;
  const Finished show = Brellix(QStringLiteral("--show"));
  EXPECT_EQ(show.exitCode, 0) << show.err;
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(PickerShown()) << "--stop or --show closed the picker";
  EXPECT_FALSE(Shown()) << "--stop or --show showed the window over the picker";
  desktop.Drag(picture.x, picture.y, picture.x + kPictureWidth, picture.y + kPictureHeight);
  ASSERT_TRUE(desktop.WaitFor([&] { return ShownIdle() && !PickerShown(); }));
  Exit();
}

}  // namespace
}  // namespace brellix::test
