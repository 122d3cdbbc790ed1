// The program built with LeakSanitizer, through what a user does in a
// session: capture a picture, two counted runs that each click it twice and
// bring the window back, EXIT. At its end the program reports every block
// it still holds that nothing points to; any such leak (beyond the system
// libraries' named in the suppression file) makes its exit status non-zero.
#include <QProcessEnvironment>
#include <chrono>

#include "tests/x11/reliability_program.h"

namespace brellix::test {
namespace {

using namespace std::chrono_literals;

class LeakTest : public ReliabilityTest {
 protected:
  LeakTest() : ReliabilityTest("1920x1080") {}

  void SetUp() override {
    ASSERT_TRUE(session.Started()) << session.Error();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       QStringLiteral("detect_leaks=1:abort_on_error=0"));
    environment.insert(QStringLiteral("LSAN_OPTIONS"),
                       QStringLiteral("suppressions=%1:print_suppressions=0")
                           .arg(QStringLiteral(BRELLIX_LEAK_SUPPRESSIONS)));
    Launch(environment);
  }
};

TEST_F(LeakTest, TwoCountedRunsAndExitLeaveNothingBehind) {
  StartTarget(300, 300);
  DefineRun(100, 5);
  ClickOn(kRbStopClick);
  TypeInto(kEdStopTimes, "2");
  EXPECT_EQ(TextOf(kEdStopTimes), "2");

  for (size_t run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ClickOn(kBtnStart);
    ASSERT_TRUE(desktop.WaitFor([&] { return !Shown(); })) << "START did not start a run";
    ASSERT_TRUE(desktop.WaitFor([&] { return ShownIdle(); }, 60s))
        << "the run did not end: " << desktop.Title(main);
    // Two clicks of a press and a release each.
    EXPECT_TRUE(desktop.WaitFor([&] { return TargetEvents().size() == 4 * run; })) << targetOutput;
  }
  Exit();
}

}  // namespace
}  // namespace brellix::test
