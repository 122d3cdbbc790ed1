// The X server goes away under the program: killed or shut down, while a
// run searches or clicks, or while the program is idle. The program ends by
// itself within a few seconds, through its own exit and not by a signal (no
// crash, no core dump).
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/x11/reliability_program.h"

namespace brellix::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum class Activity { Idle, Searching, Clicking };

struct GoneCase {
  const char* id;
  int signal;
  Activity activity;
};

class XGoneTest : public ReliabilityTest, public testing::WithParamInterface<GoneCase> {
 protected:
  XGoneTest() : ReliabilityTest("1920x1080") {}
};

TEST_P(XGoneTest, TheProgramEndsWithoutCrashing) {
  const GoneCase& gone = GetParam();
  StartTarget(300, 300);
  DefineRun(90, 1);
  if (gone.activity != Activity::Idle) {
    if (gone.activity == Activity::Searching) HidePicture();
    ClickOn(kBtnStart);
    ASSERT_TRUE(desktop.WaitFor([&] { return HiddenRunning(); })) << desktop.Title(main);
    if (gone.activity == Activity::Clicking) {
      ASSERT_TRUE(desktop.WaitFor([&] { return !TargetEvents().empty(); }))
          << "the run does not click";
    } else {
      std::this_thread::sleep_for(2s);  // past the wait phase
    }
  }

  DisconnectDesktop();
  const Clock::time_point killed = Clock::now();
  session.KillServer(gone.signal);
  ASSERT_TRUE(brellix.waitForFinished(5000)) << "the program outlived its X server";
  std::printf("%s: the program ended %.2f s after the X server\n", gone.id, SecondsSince(killed));
  EXPECT_EQ(brellix.exitStatus(), QProcess::NormalExit) << "ended by a signal";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XGoneTest,
    testing::Values(GoneCase{"KilledWhileSearching", SIGKILL, Activity::Searching},
                    GoneCase{"ShutDownWhileSearching", SIGTERM, Activity::Searching},
                    GoneCase{"KilledWhileClicking", SIGKILL, Activity::Clicking},
                    GoneCase{"ShutDownWhileIdle", SIGTERM, Activity::Idle}),
    [](const testing::TestParamInfo<GoneCase>& info) { return std::string(info.param.id); });

}  // namespace
}  // namespace brellix::test
