// The whole program on headless sway, driven from outside as a user would:
// its window and picker native on Wayland, a click through the virtual
// pointer on Capture Picture and a drag over the picker, a run started with
// `brellix --start` (as a compositor's key binding runs it), clicks at the
// picture's centre in a native Wayland window, and `brellix --stop` bringing
// the window back idle.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "platform/wayland/WaylandDisplay.h"
#include "platform/wayland/WaylandPointer.h"
#include "tests/support/MainWindowPlaces.h"
#include "tests/wayland/wayland_session.h"

namespace brellix::test {
namespace {

using namespace std::chrono_literals;
using platform::MouseEventFlag;

// The program names its desktop entry, which Wayland takes as its app id.
constexpr const char* kAppId = "org.example.Brellix";
// Places in the output's logical pixels (screen pixels divided by its
// scale), as sway places windows. The main window floats at this place, so
// its buttons are where the layout puts them.
constexpr int kMainX = 40;
constexpr int kMainY = 40;
// The target window, and the picture taken from it.
constexpr int kTargetX = 500;
constexpr int kTargetY = 250;
constexpr int kPictureX = kTargetX + 40;
constexpr int kPictureY = kTargetY + 30;
constexpr int kPictureWidth = 48;
constexpr int kPictureHeight = 32;

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return done();
}

// `brellix` with arguments, run to its end: its exit code and its stderr.
std::pair<int, std::string> RunBrellix(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral(BRELLIX_APP_PATH), arguments);
  if (!process.waitForFinished(20000)) {
    process.kill();
    process.waitForFinished();
    return {-1, "did not end"};
  }
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          process.readAllStandardError().toStdString()};
}

// The output's scale is the parameter: at 2, screen pixels are twice the
// window's own, and the picker, the picture and the click must agree.
class WaylandProgramTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    m_scale = GetParam();
    ASSERT_TRUE(Sway("output HEADLESS-1 scale " + std::to_string(m_scale)));
    static int argc = 1;
    static char name[] = "wayland_program_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    std::ostringstream rule;
    rule << "for_window [app_id=\"^" << kAppId << "$\" title=\"^" << kIdle
         << "$\"] \"floating enable, move absolute position " << kMainX << ' ' << kMainY << '"';
    ASSERT_TRUE(Sway(rule.str()));
    std::string error;
    m_display = platform::WaylandDisplay::Connect({}, error);
    ASSERT_TRUE(m_display) << error;
    m_pointer = platform::WaylandPointer::Create(m_display, error);
    ASSERT_TRUE(m_pointer) << error;

    // Its standard error is kept for the tests to read, and shown at the end.
    m_brellix.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    m_brellix.start(QStringLiteral(BRELLIX_APP_PATH), {});
    ASSERT_TRUE(m_brellix.waitForStarted());
    ASSERT_TRUE(WaitFor([&] { return MainShownAt(kIdle); })) << "no main window";
  }

  void TearDown() override {
    if (m_brellix.state() != QProcess::NotRunning) {
      RunBrellix({QStringLiteral("--quit")});
      if (!m_brellix.waitForFinished(5000)) {
        m_brellix.kill();
        m_brellix.waitForFinished();
      }
    }
    std::fputs(m_brellix.readAllStandardError().constData(), stderr);
  }

  // The main window is mapped, with this caption, at its place.
  bool MainShownAt(const char* caption) {
    WindowRect rect;
    if (!FindWindow(kAppId, caption, rect) || rect.X != kMainX || rect.Y != kMainY) return false;
    m_menuHeight = rect.Height - kClientHeight;
    return true;
  }
  bool MainHidden() {
    WindowRect rect;
    return !FindWindow(kAppId, kIdle, rect) && !FindWindow(kAppId, kRunning, rect);
  }
  // The picker: the program's other window, over the whole output.
  bool PickerShown() {
    WindowRect rect;
    return FindWindow(kAppId, {}, rect) && rect.X == 0 && rect.Y == 0 &&
           rect.Width == 1920 / m_scale && rect.Height == 1080 / m_scale;
  }

  // At a logical place: the pointer works in screen pixels.
  void Click(int x, int y) {
    m_pointer->SetCursorPos(x * m_scale, y * m_scale);
    // The window under the pointer takes its focus before the press.
    std::this_thread::sleep_for(100ms);
    m_pointer->MouseEvent(MouseEventFlag::LeftDown);
    m_pointer->MouseEvent(MouseEventFlag::LeftUp);
  }
  void ClickOn(const Place& place) {
    Click(kMainX + place.x + place.width / 2, kMainY + m_menuHeight + place.y + place.height / 2);
  }
  void Drag(int fromX, int fromY, int toX, int toY) {
    fromX *= m_scale;
    fromY *= m_scale;
    toX *= m_scale;
    toY *= m_scale;
    // The picker sees the pointer arrive before the press.
    m_pointer->SetCursorPos(fromX + 5, fromY + 5);
    std::this_thread::sleep_for(100ms);
    m_pointer->SetCursorPos(fromX, fromY);
    m_pointer->MouseEvent(MouseEventFlag::LeftDown);
    for (int step = 1; step <= 4; ++step) {
      m_pointer->SetCursorPos(fromX + (toX - fromX) * step / 4, fromY + (toY - fromY) * step / 4);
      std::this_thread::sleep_for(20ms);
    }
    m_pointer->MouseEvent(MouseEventFlag::LeftUp);
  }

  std::shared_ptr<platform::WaylandDisplay> m_display;
  std::unique_ptr<platform::WaylandPointer> m_pointer;
  QProcess m_brellix;
  int m_scale = 1;
  int m_menuHeight = 0;
};

TEST_P(WaylandProgramTest, ACapturedPictureIsClickedInARunOfTheRemoteCommands) {
  TargetProcess target("brellix-test-picture", kTargetX, kTargetY, 300, 200);
  ASSERT_TRUE(target.Ready()) << target.Error();

  // Capture Picture: the picker comes over the whole output, the drag over
  // the target's pixels picks the picture, and the window comes back.
  ClickOn(kBtnBMP);
  ASSERT_TRUE(WaitFor([&] { return MainHidden() && PickerShown(); })) << "no picker";
  std::this_thread::sleep_for(300ms);
  Drag(kPictureX, kPictureY, kPictureX + kPictureWidth, kPictureY + kPictureHeight);
  ASSERT_TRUE(WaitFor([&] { return MainShownAt(kIdle) && !PickerShown(); }))
      << "the main window did not come back";
  target.LinesUntilQuiet(200);

  // A run from outside, as a compositor's key binding starts it.
  const auto [started, startError] = RunBrellix({QStringLiteral("--start")});
  EXPECT_EQ(started, 0) << startError;
  ASSERT_TRUE(WaitFor([&] { return MainHidden(); })) << "the window stayed during the run";
  // The default interval is ten seconds, after the first second's wait. The
  // window reports its own (logical) coordinates.
  const std::string press = target.NextLine(20000);
  const std::string release = target.NextLine(2000);
  std::ostringstream centre;
  centre << (kPictureX - kTargetX) + kPictureWidth / 2 << ' '
         << (kPictureY - kTargetY) + kPictureHeight / 2;
  EXPECT_EQ(press, "press 1 " + centre.str());
  EXPECT_EQ(release, "release 1 " + centre.str());

  const auto [stopped, stopError] = RunBrellix({QStringLiteral("--stop")});
  EXPECT_EQ(stopped, 0) << stopError;
  EXPECT_TRUE(WaitFor([&] { return MainShownAt(kIdle); })) << "the window did not come back idle";
  EXPECT_EQ(m_brellix.state(), QProcess::Running);
}

TEST_P(WaylandProgramTest, ARightClickCancelsThePickerWhichAsksForNoPointerGrab) {
  ClickOn(kBtnBMP);
  ASSERT_TRUE(WaitFor([&] { return MainHidden() && PickerShown(); })) << "no picker";
  std::this_thread::sleep_for(300ms);
  m_pointer->SetCursorPos(300 * m_scale, 300 * m_scale);
  std::this_thread::sleep_for(100ms);
  m_pointer->MouseEvent(MouseEventFlag::RightDown);
  m_pointer->MouseEvent(MouseEventFlag::RightUp);
  ASSERT_TRUE(WaitFor([&] { return MainShownAt(kIdle) && !PickerShown(); }))
      << "the picker did not end";
  // Wayland has no pointer grab for such a window; Qt warns at each request.
  m_brellix.setReadChannel(QProcess::StandardError);
  while (m_brellix.waitForReadyRead(500)) {
  }
  const std::string errors = m_brellix.readAllStandardError().toStdString();
  EXPECT_EQ(errors.find("grabbing the mouse"), std::string::npos) << errors;
  std::fputs(errors.c_str(), stderr);
}

// The main window brought back during a run shows the picture in its preview,
// higher on the output than the target: sway's layout tree tells where the
// window is, and the run goes on clicking the target only.
TEST_P(WaylandProgramTest, ARunWithTheWindowShownNeverClicksThePreview) {
  TargetProcess target("brellix-test-picture", kTargetX, kTargetY, 300, 200);
  ASSERT_TRUE(target.Ready()) << target.Error();
  ClickOn(kBtnBMP);
  ASSERT_TRUE(WaitFor([&] { return MainHidden() && PickerShown(); })) << "no picker";
  std::this_thread::sleep_for(300ms);
  Drag(kPictureX, kPictureY, kPictureX + kPictureWidth, kPictureY + kPictureHeight);
  ASSERT_TRUE(WaitFor([&] { return MainShownAt(kIdle) && !PickerShown(); }));
  target.LinesUntilQuiet(200);

  std::ostringstream centre;
  centre << (kPictureX - kTargetX) + kPictureWidth / 2 << ' '
         << (kPictureY - kTargetY) + kPictureHeight / 2;
  EXPECT_EQ(RunBrellix({QStringLiteral("--start")}).first, 0);
  ASSERT_TRUE(WaitFor([&] { return MainHidden(); }));
  ASSERT_EQ(target.NextLine(20000), "press 1 " + centre.str());
  ASSERT_EQ(target.NextLine(2000), "release 1 " + centre.str());

  // Shown again, at its place: the next click, an interval (ten seconds)
  // later, still goes to the target.
  std::ostringstream rule;
  rule << "for_window [app_id=\"^" << kAppId << "$\" title=\"^Brellix 2.2   times:\"] "
       << "\"floating enable, move absolute position " << kMainX << ' ' << kMainY << '"';
  ASSERT_TRUE(Sway(rule.str()));
  EXPECT_EQ(RunBrellix({QStringLiteral("--show")}).first, 0);
  ASSERT_TRUE(WaitFor([&] { return MainShownAt("Brellix 2.2   times:1"); }));
  ASSERT_LT(kMainY + m_menuHeight + kImageBMP.y + kPictureHeight, kPictureY);
  EXPECT_EQ(target.NextLine(15000), "press 1 " + centre.str());
  EXPECT_EQ(target.NextLine(2000), "release 1 " + centre.str());
  EXPECT_EQ(RunBrellix({QStringLiteral("--stop")}).first, 0);
  EXPECT_TRUE(WaitFor([&] { return MainShownAt(kIdle); }));
}

INSTANTIATE_TEST_SUITE_P(Scales, WaylandProgramTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "scale" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace brellix::test
