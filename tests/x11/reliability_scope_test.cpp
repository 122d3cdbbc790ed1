// Search scopes that make no sense, entered on the panel with "Part screen
// to search": outside the screen, inverted, larger than the screen, negative
// by a paste. Each run starts, searches without harm and stops on the stop
// hot key; the program stays the same program throughout.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/x11/reliability_program.h"

namespace brellix::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct ScopeCase {
  const char* what;
  const char* left;
  const char* top;
  const char* right;
  const char* bottom;
  // The picture on the screen: with it some scopes click beyond the
  // screen's edge; without it every tick searches its whole area.
  bool pictureShown;
};

// The screen is 3840 x 2160; the target's picture lies near (340, 340).
constexpr ScopeCase kScopes[] = {
    {"right of the screen", "5000", "0", "6000", "1000", true},
    {"below the screen", "0", "5000", "1000", "6000", true},
    {"left greater than right", "700", "100", "100", "600", true},
    {"top greater than bottom", "100", "700", "600", "100", true},
    {"inverted and outside", "9999", "9999", "0", "0", true},
    {"larger than the screen", "0", "0", "9999", "9999", true},
    {"larger than the screen, nothing to find", "0", "0", "9999", "9999", false},
    {"negative edges, pasted", "-999", "-999", "500", "500", true},
};

class ScopeTest : public ReliabilityTest {
 protected:
  // A typed value goes through the digit filter; one with a sign can only
  // be pasted.
  void Enter(const Place& edit, const std::string& value) {
    if (value.find_first_not_of("0123456789") == std::string::npos) {
      TypeInto(edit, value);
    } else {
      TargetCommand("clip " + value);
      ClickOn(edit);
      desktop.Keys({"Control_L", "a"});
      desktop.Keys({"Control_L", "v"});
    }
    EXPECT_EQ(TextOf(edit), value);
  }
};

TEST_F(ScopeTest, EveryScopeRunsAndStops) {
  StartTarget(300, 300);
  DefineRun(90, 1);
  ClickOn(kRbPart);
  bool pictureShown = true;
  for (const ScopeCase& scope : kScopes) {
    SCOPED_TRACE(scope.what);
    if (scope.pictureShown != pictureShown) {
      if (scope.pictureShown) {
        ShowPicture();
      } else {
        HidePicture();
      }
      pictureShown = scope.pictureShown;
    }
    Enter(kEdColorL, scope.left);
    Enter(kEdColorT, scope.top);
    Enter(kEdColorR, scope.right);
    Enter(kEdColorB, scope.bottom);

    ClickOn(kBtnStart);
    ASSERT_TRUE(desktop.WaitFor([&] { return !Shown(); })) << "START did not start a run";
    // The wait phase lasts a second; the click ticks follow.
    std::this_thread::sleep_for(2500ms);
    ASSERT_EQ(brellix.state(), QProcess::Running) << "the program ended";

    const Clock::time_point stopped = Clock::now();
    desktop.Keys({"Control_L", "F3"});
    ASSERT_TRUE(desktop.WaitFor([&] { return ShownIdle(); }, 30s))
        << "the run did not stop: " << desktop.Title(main);
    std::printf("scope %s: stopped after %.2f s\n", scope.what, SecondsSince(stopped));
  }
  Exit();
}

}  // namespace
}  // namespace brellix::test
