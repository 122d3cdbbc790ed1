// Minimising the main window, each case on a private X session of its own:
// with a system tray the window hides and its tray icon brings it back;
// without one (as on GNOME) it stays minimised in the task bar, never
// withdrawn, and comes back from there or by the stop hot key.
#include <chrono>
#include <thread>

#include "tests/x11/reliability_program.h"

namespace brellix::test {
namespace {

using namespace std::chrono_literals;

// WM_STATE values (ICCCM): withdrawn also stands for no WM_STATE at all.
constexpr long kWithdrawn = 0;
constexpr long kNormal = 1;
constexpr long kIconic = 3;

class MinimiseTest : public SessionHolder, public ProgramTest {
 protected:
  explicit MinimiseTest(ReliabilitySession::Tray tray) : SessionHolder("1280x800", tray) {}

  void SetUp() override {
    ASSERT_TRUE(session.Started()) << session.Error();
    ProgramTest::SetUp();
  }

  bool Iconic() { return desktop.WmState(main) == kIconic; }
  // Back, and at its place again: the window manager animates the way back
  // from the task bar, and the program's buttons are clicked where they were.
  bool Normal() {
    const Rect now = desktop.ClientRect(main);
    return desktop.WmState(main) == kNormal && ShownIdle() && now.x == origin.x &&
           now.y + menuHeight == origin.y;
  }
};

class NoTrayTest : public MinimiseTest {
 protected:
  NoTrayTest() : MinimiseTest(ReliabilitySession::Tray::kNone) {}
};

class TrayTest : public MinimiseTest {
 protected:
  TrayTest() : MinimiseTest(ReliabilitySession::Tray::kShown) {}
};

TEST_F(NoTrayTest, MinimiseLeavesTheWindowIconicInTheTaskBar) {
  desktop.Minimise(main);
  ASSERT_TRUE(desktop.WaitFor([&] { return Iconic(); })) << desktop.WmState(main);
  // Give the program time to hide it anyway: it must not.
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(Iconic()) << "the window was withdrawn: " << desktop.WmState(main);
  EXPECT_NE(desktop.FindWindow(kIdle), 0UL) << "no longer in the window list";

  // A click on its task bar entry brings it back.
  desktop.Activate(main);
  ASSERT_TRUE(desktop.WaitFor([&] { return Normal(); })) << desktop.WmState(main);

  // Minimised again, the stop hot key brings it back as well.
  desktop.Minimise(main);
  ASSERT_TRUE(desktop.WaitFor([&] { return Iconic(); }));
  desktop.Keys({"Control_L", "F3"});
  ASSERT_TRUE(desktop.WaitFor([&] { return Normal(); })) << desktop.WmState(main);
  Exit();
}

TEST_F(TrayTest, MinimiseHidesTheWindowAndTheTrayBringsItBack) {
  desktop.Minimise(main);
  ASSERT_TRUE(desktop.WaitFor([&] { return !Shown() && desktop.WmState(main) == kWithdrawn; }))
      << desktop.WmState(main);
  ClickTrayIcon();
  ASSERT_TRUE(desktop.WaitFor([&] { return Normal(); })) << desktop.WmState(main);
  Exit();
}

}  // namespace
}  // namespace brellix::test
