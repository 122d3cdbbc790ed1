// The program reached while its window is hidden: the global hot keys, the
// tray icon, hiding on minimise, and the Help command handing the help page to
// the desktop.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <string>
#include <thread>

#include "tests/x11/app_program.h"

namespace brellix::test {
namespace {

using namespace std::chrono_literals;

class ReachTest : public ProgramTest {
 protected:
  // Nothing is expected to happen: give the program time to do it anyway.
  void Settle() { std::this_thread::sleep_for(500ms); }

  // START runs only with a picture: a patch of the desktop, which the
  // default interval of ten seconds never reaches in these tests.
  void CapturePatch() { Capture(kBtnBMP, 20, 20, 36, 36); }
};

TEST_F(ReachTest, HotKeysStartAndStopWhileTheWindowIsHidden) {
  CapturePatch();
  desktop.Keys({"Control_L", "F2"});
  ASSERT_TRUE(desktop.WaitFor([&] { return HiddenRunning(); })) << desktop.Title(main);

  desktop.Keys({"Control_L", "F3"});
  ASSERT_TRUE(desktop.WaitFor([&] { return ShownIdle(); })) << desktop.Title(main);
  EXPECT_TRUE(desktop.WaitFor([&] { return desktop.ActiveWindow() == main; }));
  EXPECT_TRUE(OnTop());

  // Ctrl with Shift is another combination.
  desktop.Keys({"Control_L", "Shift_L", "F2"});
  Settle();
  EXPECT_TRUE(ShownIdle());

  // With NumLock on the keys still work.
  desktop.Keys({"Num_Lock"});
  desktop.Keys({"Control_L", "F2"});
  EXPECT_TRUE(desktop.WaitFor([&] { return HiddenRunning(); })) << desktop.Title(main);
  desktop.Keys({"Control_L", "F3"});
  EXPECT_TRUE(desktop.WaitFor([&] { return ShownIdle(); })) << desktop.Title(main);
  desktop.Keys({"Num_Lock"});
  Exit();
}

TEST_F(ReachTest, TheStopKeyBringsBackAMinimisedWindow) {
  desktop.Minimise(main);
  ASSERT_TRUE(desktop.WaitFor([&] { return !Shown(); })) << "minimise did not hide the window";
  desktop.Keys({"Control_L", "F3"});
  ASSERT_TRUE(desktop.WaitFor([&] { return ShownIdle(); }));
  EXPECT_TRUE(desktop.WaitFor([&] { return desktop.ActiveWindow() == main; }));
  EXPECT_TRUE(OnTop());
  Exit();
}

TEST_F(ReachTest, TheTrayIconTogglesTheWindow) {
  ClickTrayIcon();
  ASSERT_TRUE(desktop.WaitFor([&] { return !Shown(); }));
  ClickTrayIcon();
  ASSERT_TRUE(desktop.WaitFor([&] { return Shown(); }));

  // A double click toggles twice: the window ends as it was.
  ClickTrayIcon(2);
  Settle();
  EXPECT_TRUE(Shown());

  // Minimised, the window is hidden; the tray brings it back normal.
  desktop.Minimise(main);
  ASSERT_TRUE(desktop.WaitFor([&] { return !Shown(); }));
  ClickTrayIcon();
  ASSERT_TRUE(desktop.WaitFor([&] { return Shown(); }));
  const std::vector<std::string> state = desktop.WindowState(main);
  EXPECT_EQ(std::find(state.begin(), state.end(), "_NET_WM_STATE_HIDDEN"), state.end());
  EXPECT_TRUE(ShownIdle());
  Exit();
}

// Another program holds Ctrl+F2 before this one starts.
class HeldKeyTest : public ReachTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desktop.Open());
    ASSERT_TRUE(desktop.GrabCtrlKey("F2"));
    Launch();
  }
};

TEST_F(HeldKeyTest, AKeyHeldByAnotherProgramIsLeftToIt) {
  CapturePatch();
  desktop.Keys({"Control_L", "F2"});
  EXPECT_TRUE(desktop.WaitFor([&] { return desktop.ReceivedKeyPress(); }))
      << "the other program did not get its key";
  Settle();
  EXPECT_TRUE(ShownIdle());
  // The stop key is the program's still.
  ClickOn(kBtnStart);
  ASSERT_TRUE(desktop.WaitFor([&] { return HiddenRunning(); }));
  desktop.Keys({"Control_L", "F3"});
  EXPECT_TRUE(desktop.WaitFor([&] { return ShownIdle(); }));
  Exit();
}

// The desktop's handler for web addresses is a stub that records them and
// ends with `StubStatus()`: 0 when it opened the address, 3 as xdg-open
// answers when it finds no browser.
class HelpTest : public ReachTest {
 protected:
  virtual int StubStatus() const { return 0; }

  void SetUp() override {
    ASSERT_TRUE(stubDir.isValid());
    record = stubDir.filePath(QStringLiteral("opened"));
    const QString stub = stubDir.filePath(QStringLiteral("xdg-open"));
    QFile script(stub);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\nexit %2\n")
                     .arg(record)
                     .arg(StubStatus())
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), stubDir.path() + QLatin1Char(':') +
                                                   environment.value(QStringLiteral("PATH")));
    // The generic desktop: the handler is xdg-open.
    environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    environment.remove(QStringLiteral("DESKTOP_SESSION"));
    Launch(environment);
  }

  // "Help" is the third item of the menu bar, after "File" and "About".
  void ClickHelp() {
    const Rect window = desktop.ClientRect(main);
    desktop.Click(window.x + 96, window.y + menuHeight / 2);
  }

  // A shown window of the program besides the main window, or 0.
  unsigned long OtherWindow() {
    for (unsigned long window : desktop.WindowsOf(brellix.processId())) {
      if (window != main && desktop.Viewable(window)) return window;
    }
    return 0;
  }

  std::string Recorded() {
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().trimmed().toStdString();
  }

  QTemporaryDir stubDir;
  QString record;
};

// The help page that a build tree's program opens: the source's.
bool IsHelpPage(const std::string& address) {
  const std::string end = "/data/help/index.html";
  return address.rfind("file:///", 0) == 0 && address.size() > end.size() &&
         address.compare(address.size() - end.size(), end.size(), end) == 0;
}

TEST_F(HelpTest, HelpOpensTheHelpPage) {
  ClickHelp();
  EXPECT_TRUE(desktop.WaitFor([&] { return !Recorded().empty(); })) << "nothing was opened";
  EXPECT_TRUE(IsHelpPage(Recorded())) << Recorded();
  EXPECT_TRUE(ShownIdle());
  Settle();
  EXPECT_EQ(OtherWindow(), 0UL) << "a message although the page was opened";
  Exit();
}

class HelpWithoutBrowserTest : public HelpTest {
 protected:
  int StubStatus() const override { return 3; }
};

TEST_F(HelpWithoutBrowserTest, AMessageShowsTheAddress) {
  ClickHelp();
  unsigned long message = 0;
  ASSERT_TRUE(desktop.WaitFor([&] { return (message = OtherWindow()) != 0; })) << "no message";
  EXPECT_TRUE(IsHelpPage(Recorded())) << Recorded();
  EXPECT_EQ(desktop.Title(message), kIdle);
  EXPECT_TRUE(desktop.WaitFor([&] { return desktop.ActiveWindow() == message; }));
  // It closes as a dialog does; the program goes on as before.
  desktop.Keys({"Escape"});
  ASSERT_TRUE(desktop.WaitFor([&] { return OtherWindow() == 0; }));
  EXPECT_TRUE(ShownIdle());
  Exit();
}

}  // namespace
}  // namespace brellix::test
