/*
 * Tests a controller that clicks the mouse on a timer, using a fake screen and a fake pointer that
 * records its events. Rig replaces the controller's pumping, clock and sleep with hooks, so a test
 * can call WaitTimer and ClickTimer by hand. A run goes from Start through wait ticks until the
 * start condition holds, then through click ticks until Stop or the repeat count, while
 * RecordingForm notes captions and stop calls. Because a tick pumps events and searches on another
 * thread, several tests stop, restart, nest or free the controller in mid-tick. The tests near the
 * end let the real QTimer drive the run, which needs a running QCoreApplication.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/ClickForm.h"
#include "engine/Errors.h"
#include "engine/uBaseCtrl.h"
#include "engine/uFunction.h"
#include "image/BitmapData.h"
#include "platform/fake/FakePointer.h"
#include "platform/fake/FakeScreen.h"

namespace brellix {
namespace {

using Lines = std::vector<std::string>;

// A flat grey that Pattern does not yield for the small pictures used here, so a search can only
// succeed where a test has painted something.
constexpr uint32_t kBackground = 0x808080;
const std::string kCaption = "Brellix 2.2   times:";

// Gives a 0xRRGGBB value that differs for each pixel as long as the picture is at most 7 high:
// from a height of 8 on, Pattern(0, 7) equals Pattern(1, 0). Distinct pixels mean that a picture
// or colour matches at one place only.
uint32_t Pattern(int x, int y) {
  return 0x1020f0u + 0x030507u * static_cast<uint32_t>(x * 7 + y);
}

// The picture text of a w x h picture of Pattern.
std::string PatternText(int32_t w, int32_t h) {
  TBDBitmapData data;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so do not
  // compile in a function that returns a string.
  EXPECT_TRUE(data.SetSize(w, h));
  for (int y = 0; y < h; ++y) {
    // The rows lie bottom-up in memory: y = 0 goes to the last row, h - 1. LineBytes is used as
    // the stride instead of 3 * w, so any padding at the end of a row is stepped over.
    uint8_t* row = data.Bits() + static_cast<int64_t>(h - 1 - y) * data.LineBytes();
    for (int x = 0; x < w; ++x) {
      const uint32_t value = Pattern(x, y);
      // Three bytes per pixel, blue first: Pattern(0, 0) = 0x1020f0 is stored as f0, 20, 10.
      row[3 * x] = static_cast<uint8_t>(value);
      row[3 * x + 1] = static_cast<uint8_t>(value >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(value >> 16);
    }
  }
  TMemoryStream stream;
  EXPECT_TRUE(data.SaveToStream(&stream));
  return StreamToBase64(stream);
}

// The main window as the controller sees it; like the real one, its stop
// routine stops the controller.
class RecordingForm : public IClickForm {
 public:
  void SetCaption(const QString& caption) override { captions.push_back(caption.toStdString()); }
  void btnStopClick(QObject* Sender) override {
    ++stopClicks;
    EXPECT_EQ(Sender, nullptr);
    // When the repeat count is reached this runs inside the controller's own tick, so Stop
    // re-enters the controller while ClickTimer is still on the stack.
    if (ctrl != nullptr) ctrl->Stop();
    if (onStop) onStop();
  }

  TBaseCtrl* ctrl = nullptr;
  Lines captions;
  int stopClicks = 0;
  std::function<void()> onStop;
};

// A controller on a fake desktop (1100 x 800, larger than the default scope),
// whose pumping is counted and can run an action at a given pump.
struct Rig {
  // The hooks keep a pointer to this Rig, so it has to stay where it was built. The clock returns
  // the member now, which a test can change between ticks to move the time of day.
  Rig() {
    ctrl.SetPump([this] {
      ++pumps;
      // The count has already gone up here, so the action under key 1 runs in the first pumping.
      // It runs in the middle of a tick, which is how tests act as the user or the main window at
      // that moment.
      if (auto it = atPump.find(pumps); it != atPump.end()) it->second();
    });
    ctrl.SetClock([this] { return now; });
    // Each wait: its length and how many pointer events came before it.
    ctrl.SetSleep([this](int32_t ms) { sleeps.push_back({ms, pointer.Events().size()}); });
    form.ctrl = &ctrl;
    // Placing the cursor records no event, unlike a move made by the controller; 5,6 is therefore
    // the point a return mode should bring the pointer back to.
    pointer.PlaceCursor(5, 6);
  }

  // Start and the first wait tick: the click phase runs from here on.
  void BeginClicking() {
    ctrl.Start(&form);
    ctrl.WaitTimer();
    // ASSERT leaves only this helper, not the test that called it, so a failed start is reported
    // but the test carries on.
    ASSERT_TRUE(ctrl.Running());
    // Pumps are numbered afresh from the first click tick. Fill atPump after this call, or the
    // action for pump 1 would already run in the wait tick.
    pumps = 0;
  }

  void PaintPicture(int32_t left, int32_t top, int32_t w, int32_t h) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) screen.SetPixel(left + x, top + y, Pattern(x, y));
    }
  }

  // The screen and pointer must be declared before ctrl: members are built in the order of
  // declaration, and ctrl is constructed from both.
  platform::FakeScreen screen{1100, 800, kBackground};
  platform::FakePointer pointer;
  TBaseCtrl ctrl{screen, pointer};
  RecordingForm form;
  int pumps = 0;
  std::vector<std::pair<int32_t, size_t>> sleeps;
  std::map<int, std::function<void()>> atPump;  // by pump number, counted from 1
  QTime now{12, 0, 0};
};

TEST(ClickController, NewControllerIsIdle) {
  Rig rig;
  EXPECT_EQ(rig.ctrl.Count(), 0);
  EXPECT_FALSE(rig.ctrl.Running());
  // There is no timer until the first Start, and a Stop before that does not create one.
  EXPECT_EQ(rig.ctrl.Timer(), nullptr);
  EXPECT_EQ(rig.ctrl.Form(), nullptr);
  EXPECT_EQ(rig.ctrl.StartTicks, 10000);  // the definition's defaults
  EXPECT_EQ(rig.ctrl.IntervalMs, 1000);
  rig.ctrl.Stop();  // harmless before any run
  EXPECT_FALSE(rig.ctrl.Running());
  EXPECT_EQ(rig.ctrl.Timer(), nullptr);
}

// Each row states on which wait tick the click phase begins with Rig's clock at 12:00:00. Mode 0
// switches on the first tick, mode 1 once the clock has reached StartTime, and the other values
// tried, 2 and 200, after StartTicks ticks. With StartTicks = 3, ticks 1 and 2 leave Count at 1
// and 2, and tick 3 switches and sets Count back to 0.
TEST(ClickController, StartModesDecideTheWaitTickThatBeginsClicking) {
  // The text is built from the locale of the machine running the test, so the row that uses it
  // holds whatever the local short time format looks like.
  const QString localeTime = QLocale::system().toString(QTime(8, 30), QLocale::ShortFormat);
  const struct {
    const char* what;
    uint8_t mode;
    int32_t startTicks;
    std::string startTime;
    int switchTick;  // 0: not within the ticks tried
  } cases[] = {
      {"at once", 0, 10000, "", 1},
      {"third wait tick", 2, 3, "", 3},
      {"StartTicks 0 acts as 1", 2, 0, "", 1},
      {"StartTicks below 0 acts as 1", 2, -4, "", 1},
      {"modes above 2 count wait ticks", 200, 2, "", 2},
      {"earlier today, hh:mm:ss", 1, 10000, "08:30:00", 1},
      {"earlier today, h:mm", 1, 10000, "8:30", 1},
      {"earlier today, the locale's format", 1, 10000, localeTime.toStdString(), 1},
      {"the time of day reached exactly", 1, 10000, "12:00:00", 1},
      {"later today", 1, 10000, "12:00:01", 0},
      {"not a time of day", 1, 10000, "half past", 0},
      {"no time at all", 1, 1, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.ctrl.StartMode = c.mode;
    rig.ctrl.StartTicks = c.startTicks;
    rig.ctrl.StartTime = c.startTime;
    rig.ctrl.IntervalMs = 250;
    rig.ctrl.Start(&rig.form);
    int switchTick = 0;
    // Five ticks are enough, as the latest switch expected is on the third. The loop ends at the
    // switch, since further wait ticks would say nothing more about the start.
    for (int tick = 1; tick <= 5 && switchTick == 0; ++tick) {
      rig.ctrl.WaitTimer();
      EXPECT_EQ(rig.pumps, tick);
      if (rig.ctrl.Running()) {
        switchTick = tick;
        EXPECT_EQ(rig.ctrl.Count(), 0);
        // The switch itself sets the timer to the click interval; until then it keeps the 1000 ms
        // of the wait phase.
        EXPECT_EQ(rig.ctrl.Timer()->interval(), 250);
      } else {
        EXPECT_EQ(rig.ctrl.Count(), tick);
        EXPECT_EQ(rig.ctrl.Timer()->interval(), 1000);
      }
      EXPECT_TRUE(rig.ctrl.Timer()->isActive());
    }
    EXPECT_EQ(switchTick, c.switchTick);
    // The tick that switches to clicking does not click yet; the first click comes with the next
    // timer period.
    EXPECT_TRUE(rig.pointer.Events().empty());
  }
}

// A global, because a Qt message handler is a plain function pointer and cannot carry captured
// state.
int g_warnings = 0;
void CountWarnings(QtMsgType type, const QMessageLogContext&, const QString&) {
  if (type == QtWarningMsg) ++g_warnings;
}

TEST(ClickController, StartTimeIsWaitedForAndAnUnreadableOneReportedOncePerRun) {
  Rig rig;
  rig.ctrl.StartMode = 1;
  rig.ctrl.StartTime = "13:15";
  rig.ctrl.Start(&rig.form);
  rig.ctrl.WaitTimer();
  // One millisecond before the start time the run must still wait, which shows that the comparison
  // does not round to minutes or seconds.
  rig.now = QTime(13, 14, 59, 999);
  rig.ctrl.WaitTimer();
  EXPECT_FALSE(rig.ctrl.Running());
  rig.now = QTime(13, 15);
  rig.ctrl.WaitTimer();
  EXPECT_TRUE(rig.ctrl.Running());

  g_warnings = 0;
  // The handler is process-wide, so the previous one is put back before the expectations;
  // otherwise warnings from later tests would be swallowed here.
  const QtMessageHandler previous = qInstallMessageHandler(CountWarnings);
  rig.ctrl.Stop();
  rig.ctrl.StartTime = "25:99";
  rig.ctrl.Start(&rig.form);
  for (int i = 0; i < 4; ++i) rig.ctrl.WaitTimer();
  // Four ticks with a time that cannot be read give one warning. The second Start re-arms it, so
  // its single tick brings the total to 2, and Count shows 1 because Start had set it back to 0.
  const int firstRun = g_warnings;
  rig.ctrl.Start(&rig.form);
  rig.ctrl.WaitTimer();
  qInstallMessageHandler(previous);
  EXPECT_EQ(firstRun, 1);
  EXPECT_EQ(g_warnings, 2);
  EXPECT_FALSE(rig.ctrl.Running());
  EXPECT_EQ(rig.ctrl.Count(), 1);
}

// Button 0 is left, 1 is right and the higher values tried (2, 7, 255) give the middle button.
// Action 0 is a click, 1 a double click, 2 press only, 3 release only, and higher values act as
// press only. However many events the action sends, the tick counts as one.
TEST(ClickController, ButtonAndActionGiveWholeEventSequences) {
  const struct {
    uint8_t button;
    uint8_t action;
    Lines events;
  } cases[] = {
      {0, 0, {"LEFTDOWN 30,40", "LEFTUP 30,40"}},
      {0, 1, {"LEFTDOWN 30,40", "LEFTUP 30,40", "LEFTDOWN 30,40", "LEFTUP 30,40"}},
      {0, 2, {"LEFTDOWN 30,40"}},
      {0, 3, {"LEFTUP 30,40"}},
      {0, 4, {"LEFTDOWN 30,40"}},
      {1, 0, {"RIGHTDOWN 30,40", "RIGHTUP 30,40"}},
      {1, 1, {"RIGHTDOWN 30,40", "RIGHTUP 30,40", "RIGHTDOWN 30,40", "RIGHTUP 30,40"}},
      {1, 3, {"RIGHTUP 30,40"}},
      {2, 0, {"MIDDLEDOWN 30,40", "MIDDLEUP 30,40"}},
      {2, 2, {"MIDDLEDOWN 30,40"}},
      {2, 3, {"MIDDLEUP 30,40"}},
      {7, 1, {"MIDDLEDOWN 30,40", "MIDDLEUP 30,40", "MIDDLEDOWN 30,40", "MIDDLEUP 30,40"}},
      {255, 255, {"MIDDLEDOWN 30,40"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "button " << int(c.button) << " action " << int(c.action));
    Rig rig;
    rig.ctrl.PositionKind = 1;
    rig.ctrl.PointX = 30;
    rig.ctrl.PointY = 40;
    rig.ctrl.MouseButton = c.button;
    rig.ctrl.MouseAction = c.action;
    rig.BeginClicking();
    rig.ctrl.ClickTimer();
    Lines expected{"move 30,40"};
    expected.insert(expected.end(), c.events.begin(), c.events.end());
    EXPECT_EQ(rig.pointer.Events(), expected);
    EXPECT_EQ(rig.ctrl.Count(), 1);
  }
}

// Mode 1 moves back, mode 2 moves back and clicks there, and other values leave the pointer on the
// click point. With kind 0 the controller never moved the pointer, so modes 1 and 2 add nothing,
// not even the extra click.
TEST(ClickController, ReturnModesMoveTheCursorBackOnlyWhenItWasMoved) {
  const struct {
    const char* what;
    uint8_t kind;
    uint8_t returnMode;
    Lines events;
    TPoint cursorAfter;
  } cases[] = {
      {"fixed point, stay", 1, 0, {"move 30,40", "RIGHTDOWN 30,40", "RIGHTUP 30,40"}, {30, 40}},
      {"fixed point, back",
       1,
       1,
       {"move 30,40", "RIGHTDOWN 30,40", "RIGHTUP 30,40", "move 5,6"},
       {5, 6}},
      {"fixed point, back and left click",
       1,
       2,
       {"move 30,40", "RIGHTDOWN 30,40", "RIGHTUP 30,40", "move 5,6", "LEFTDOWN 5,6", "LEFTUP 5,6"},
       {5, 6}},
      {"fixed point, unknown mode stays",
       1,
       9,
       {"move 30,40", "RIGHTDOWN 30,40", "RIGHTUP 30,40"},
       {30, 40}},
      {"picture, back",
       3,
       1,
       {"move 602,301", "RIGHTDOWN 602,301", "RIGHTUP 602,301", "move 5,6"},
       {5, 6}},
      {"cursor, stay", 0, 0, {"RIGHTDOWN 5,6", "RIGHTUP 5,6"}, {5, 6}},
      {"cursor, back", 0, 1, {"RIGHTDOWN 5,6", "RIGHTUP 5,6"}, {5, 6}},
      {"cursor, back and left click", 0, 2, {"RIGHTDOWN 5,6", "RIGHTUP 5,6"}, {5, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.PaintPicture(600, 300, 5, 3);
    rig.ctrl.PictureText = PatternText(5, 3);
    rig.ctrl.PositionKind = c.kind;
    rig.ctrl.PointX = 30;
    rig.ctrl.PointY = 40;
    // The right button sets the configured click apart from the click after the return, which uses
    // the left button whatever MouseButton says.
    rig.ctrl.MouseButton = 1;
    rig.ctrl.ReturnMode = c.returnMode;
    rig.BeginClicking();
    rig.ctrl.ClickTimer();
    EXPECT_EQ(rig.pointer.Events(), c.events);
    EXPECT_EQ(rig.pointer.GetCursorPos(), c.cursorAfter);
    // Before the pointer goes back it rests 100 ms on the click point, so the
    // clicked program takes the release there.
    const bool back = c.kind != 0 && (c.returnMode == 1 || c.returnMode == 2);
    using Sleeps = std::vector<std::pair<int32_t, size_t>>;
    // The single wait expected is 50 ms, entered after three pointer events: the move, the press
    // and the release. Runs that do not go back must not wait at all.
    EXPECT_EQ(rig.sleeps, (back ? Sleeps{{50, 3}} : Sleeps{}));
  }
}

TEST(ClickController, APointerMovedByTheUserDuringTheRestStaysThere) {
  for (const uint8_t returnMode : {1, 2}) {
    SCOPED_TRACE(int(returnMode));
    Rig rig;
    rig.ctrl.PositionKind = 1;
    rig.ctrl.PointX = 30;
    rig.ctrl.PointY = 40;
    rig.ctrl.ReturnMode = returnMode;
    // The sleep hook stands in for a user who grabs the mouse during the rest. The pointer is then
    // no longer on the click point, so the controller gives up the return and, in mode 2, the left
    // click that would follow it.
    rig.ctrl.SetSleep([&](int32_t) { rig.pointer.PlaceCursor(70, 80); });
    rig.BeginClicking();
    rig.ctrl.ClickTimer();
    EXPECT_EQ(rig.pointer.Events(), (Lines{"move 30,40", "LEFTDOWN 30,40", "LEFTUP 30,40"}));
    EXPECT_EQ(rig.pointer.GetCursorPos(), (TPoint{70, 80}));
  }
}

TEST(ClickController, CursorIsReadBeforeAndAfterTheFirstPumping) {
  // The user moves the mouse while the tick pumps: the cursor kind clicks
  // where it is now; the return point is where it was when the tick began.
  for (const uint8_t kind : {0, 1}) {
    SCOPED_TRACE(int(kind));
    Rig rig;
    rig.ctrl.PositionKind = kind;
    rig.ctrl.PointX = 30;
    rig.ctrl.PointY = 40;
    rig.ctrl.ReturnMode = 1;
    rig.BeginClicking();
    // The action runs at the first pumping of the click tick. Kind 0 reads the cursor after it and
    // clicks at 70,80; kind 1 goes back to 5,6, which was read before it.
    rig.atPump[1] = [&] { rig.pointer.PlaceCursor(70, 80); };
    rig.ctrl.ClickTimer();
    const Lines expected = kind == 0
                               ? Lines{"LEFTDOWN 70,80", "LEFTUP 70,80"}
                               : Lines{"move 30,40", "LEFTDOWN 30,40", "LEFTUP 30,40", "move 5,6"};
    EXPECT_EQ(rig.pointer.Events(), expected);
    // Clicking at the cursor pumps once per tick; a fixed point pumps a second time before its
    // coordinates are read.
    EXPECT_EQ(rig.pumps, kind == 0 ? 1 : 2);
  }
}

// The picture covers x 1090 to 1094 and y 780 to 782. A picture is clicked in its middle, 1090 + 5
// / 2 = 1092 and 780 + 3 / 2 = 781, and a colour on the matching pixel itself. The right and
// bottom of the scope are exclusive: with a right edge of 1094 the picture's last column falls
// outside, and with 1090 so does the coloured pixel.
TEST(ClickController, SearchesLookInTheScopeOrTheWholeScreen) {
  const struct {
    const char* what;
    uint8_t kind;
    bool partScreen;
    int32_t left, top, right, bottom;
    TPoint click;
  } cases[] = {
      // The whole screen reaches beyond the default scope of 1024 x 768.
      {"picture, whole screen", 3, false, 0, 0, 1024, 768, {1092, 781}},
      {"picture outside the scope", 3, true, 0, 0, 1024, 768, kNotFound},
      {"picture inside the scope", 3, true, 1000, 700, 1100, 800, {1092, 781}},
      {"picture cut by the scope's right edge", 3, true, 1000, 700, 1094, 800, kNotFound},
      {"colour, whole screen", 2, false, 0, 0, 1024, 768, {1090, 780}},
      {"colour outside the scope", 2, true, 0, 0, 1090, 800, kNotFound},
      {"colour inside the scope", 2, true, 1090, 780, 1091, 781, {1090, 780}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.PaintPicture(1090, 780, 5, 3);
    rig.ctrl.PictureText = PatternText(5, 3);
    // The colour name holds blue, green, red, the reverse of Pattern's byte order: 0x1020f0
    // becomes $F02010.
    rig.ctrl.ColorName = "$F02010";  // Pattern(0, 0) as a form-library colour
    rig.ctrl.PositionKind = c.kind;
    rig.ctrl.PartScreen = c.partScreen;
    rig.ctrl.ScopeLeft = c.left;
    rig.ctrl.ScopeTop = c.top;
    rig.ctrl.ScopeRight = c.right;
    rig.ctrl.ScopeBottom = c.bottom;
    rig.BeginClicking();
    rig.ctrl.ClickTimer();
    if (c.click == kNotFound) {
      EXPECT_TRUE(rig.pointer.Events().empty());
    } else {
      const std::string at = std::to_string(c.click.X) + "," + std::to_string(c.click.Y);
      EXPECT_EQ(rig.pointer.Events(), (Lines{"move " + at, "LEFTDOWN " + at, "LEFTUP " + at}));
    }
  }
}

// A tick without a target sends no events and leaves the count, caption and interval alone, and
// the run goes on. The last two columns give the pumps and screen captures per tick: input that
// cannot lead to a match ends the tick after one pump without a capture, while a real search
// captures once and pumps again afterwards.
TEST(ClickController, TickThatFindsNothingChangesNothing) {
  const struct {
    const char* what;
    uint8_t kind;
    std::string pictureText;
    std::string colorName;
    int pumps;
    int captures;
  } cases[] = {
      {"picture not on the screen", 3, PatternText(4, 4), "", 2, 1},
      {"no picture text", 3, "", "", 1, 0},
      {"picture text that does not load", 3, "QUJD", "", 1, 0},
      {"colour not on the screen", 2, "", "clBlack", 2, 1},
      {"unknown position kind", 4, "", "", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    int draws = 0;
    // Each draw returns its own number, so the first gives 100 + 1 * (200 - 100) / 100 = 101 ms. A
    // second draw would show both in the counter and as an interval of 102.
    rig.ctrl.SetRandom([&](int32_t) { return ++draws; });
    rig.ctrl.PositionKind = c.kind;
    rig.ctrl.PictureText = c.pictureText;
    rig.ctrl.ColorName = c.colorName;
    rig.ctrl.IntervalMode = 1;
    rig.ctrl.RandomMinMs = 100;
    rig.ctrl.RandomMaxMs = 200;
    rig.BeginClicking();
    ASSERT_EQ(draws, 1);  // the switch to clicking draws the first interval
    for (int tick = 1; tick <= 2; ++tick) {
      rig.ctrl.ClickTimer();
      EXPECT_EQ(rig.pumps, tick * c.pumps);
    }
    EXPECT_EQ(rig.screen.CaptureCount(), 2 * c.captures);
    EXPECT_TRUE(rig.pointer.Events().empty());
    EXPECT_EQ(rig.ctrl.Count(), 0);
    EXPECT_TRUE(rig.form.captions.empty());
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(rig.ctrl.Timer()->interval(), 101);
    EXPECT_TRUE(rig.ctrl.Timer()->isActive());
    EXPECT_TRUE(rig.ctrl.Running());
  }
}

// The run ends on the click that reaches RepeatTimes, with values below 1 acting as 1. With a form
// the stop goes through its stop routine; without one the controller stops by itself.
TEST(ClickController, RepeatCountEndsTheRunAndCallsTheStopRoutineOnce) {
  const struct {
    int32_t repeatTimes;
    int clicks;
  } cases[] = {{1, 1}, {0, 1}, {-3, 1}, {3, 3}};
  for (const auto& c : cases) {
    for (const bool withForm : {true, false}) {
      SCOPED_TRACE(testing::Message() << "RepeatTimes " << c.repeatTimes << " form " << withForm);
      Rig rig;
      rig.ctrl.PositionKind = 1;
      rig.ctrl.StopMode = 1;
      rig.ctrl.RepeatTimes = c.repeatTimes;
      rig.ctrl.Start(withForm ? &rig.form : nullptr);
      rig.ctrl.WaitTimer();
      int ticks = 0;
      // The limit of 10 ticks keeps the test from hanging if the run does not end.
      while (rig.ctrl.Running() && ticks < 10) {
        rig.ctrl.ClickTimer();
        ++ticks;
      }
      EXPECT_EQ(ticks, c.clicks);
      EXPECT_EQ(rig.ctrl.Count(), c.clicks);
      // One click makes three events: the move, the press and the release.
      EXPECT_EQ(rig.pointer.Events().size(), 3u * c.clicks);
      EXPECT_FALSE(rig.ctrl.Timer()->isActive());
      EXPECT_EQ(rig.form.stopClicks, withForm ? 1 : 0);
      if (withForm) {
        // The caption already shows the last click, though that same tick also ends the run.
        EXPECT_EQ(rig.form.captions.back(), kCaption + std::to_string(c.clicks));
      }
    }
  }
}

TEST(ClickController, CountShowsInTheCaptionAndOutlivesStopUntilTheNextStart) {
  Rig rig;
  rig.ctrl.PositionKind = 1;
  rig.BeginClicking();
  for (int i = 0; i < 5; ++i) rig.ctrl.ClickTimer();
  EXPECT_EQ(rig.form.captions, (Lines{kCaption + "1", kCaption + "2", kCaption + "3",
                                      kCaption + "4", kCaption + "5"}));
  // The caption is spelled out once in full, so a slip in kCaption cannot hide a wrong text.
  EXPECT_EQ(rig.form.captions.back(), "Brellix 2.2   times:5");
  EXPECT_EQ(rig.form.stopClicks, 0);

  rig.ctrl.Stop();
  EXPECT_EQ(rig.ctrl.Count(), 5);
  EXPECT_FALSE(rig.ctrl.Running());
  EXPECT_FALSE(rig.ctrl.Timer()->isActive());

  rig.ctrl.Start(&rig.form);
  EXPECT_EQ(rig.ctrl.Count(), 0);
  EXPECT_FALSE(rig.ctrl.Running());
}

// The wait phase ticks at a fixed 1000 ms and the click phase at IntervalMs. Stop halts the timer
// but keeps the object, so the pointer taken after the first Start still holds in the next run.
TEST(ClickController, TimerFollowsThePhases) {
  Rig rig;
  rig.ctrl.StartMode = 2;
  rig.ctrl.StartTicks = 2;
  rig.ctrl.IntervalMs = 250;
  rig.ctrl.PositionKind = 1;
  rig.ctrl.Start(&rig.form);
  QTimer* timer = rig.ctrl.Timer();
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(rig.ctrl.Form(), &rig.form);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 1000);
  rig.ctrl.WaitTimer();
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 1000);
  rig.ctrl.WaitTimer();
  EXPECT_TRUE(rig.ctrl.Running());
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 250);
  rig.ctrl.ClickTimer();
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 250);
  rig.ctrl.Stop();
  EXPECT_FALSE(timer->isActive());
  rig.ctrl.Start(&rig.form);
  EXPECT_EQ(rig.ctrl.Timer(), timer);  // reused from run to run
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 1000);
}

// An interval of 0 becomes 1 ms, since a Qt timer at 0 fires whenever the event loop is idle. A
// negative value becomes the longest period, INT_MAX, so the run counts as running but hardly ever
// ticks.
TEST(ClickController, IntervalsOutsideTheTimersRange) {
  const struct {
    int32_t intervalMs;
    int interval;
    bool active;
  } cases[] = {
      {0, 1, true},  // the shortest real period, never a timer that fires on every pass
      {1, 1, true}, {-1, INT_MAX, true}, {INT_MIN, INT_MAX, true}, {INT_MAX, INT_MAX, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.intervalMs);
    Rig rig;
    rig.ctrl.IntervalMs = c.intervalMs;
    rig.BeginClicking();
    EXPECT_EQ(rig.ctrl.Timer()->interval(), c.interval);
    EXPECT_EQ(rig.ctrl.Timer()->isActive(), c.active);
    EXPECT_TRUE(rig.ctrl.Running());
  }
}

TEST(ClickController, RandomDrawOfZeroTicksAtTheShortestPeriod) {
  Rig rig;
  // With limits of 0 and 100 the interval equals the number drawn: r = 30 gives 30 ms, and r = 0
  // gives 0, which is raised to 1.
  int32_t r = 0;
  rig.ctrl.SetRandom([&](int32_t) { return r; });
  rig.ctrl.IntervalMode = 1;
  rig.ctrl.RandomMinMs = 0;
  rig.ctrl.RandomMaxMs = 100;
  rig.ctrl.PositionKind = 1;
  rig.BeginClicking();
  EXPECT_EQ(rig.ctrl.Timer()->interval(), 1);
  EXPECT_TRUE(rig.ctrl.Timer()->isActive());

  r = 30;
  rig.ctrl.ClickTimer();
  EXPECT_EQ(rig.ctrl.Timer()->interval(), 30);
  EXPECT_TRUE(rig.ctrl.Timer()->isActive());

  rig.ctrl.Stop();
  r = 0;
  rig.ctrl.RandomizeInterval();
  EXPECT_EQ(rig.ctrl.Timer()->interval(), 1);
  EXPECT_FALSE(rig.ctrl.Timer()->isActive());  // a stopped run stays stopped
}

// Setting the interval of a running QTimer starts its countdown again, even for an equal value.
// The controller draws a new interval after each click, so equal draws must leave the timer
// untouched or the time spent in the tick would be added to the period.
TEST(ClickController, SettingTheSameIntervalKeepsTheTimersRhythm) {
  Rig rig;
  rig.ctrl.IntervalMode = 1;
  rig.ctrl.RandomMinMs = 1000;
  rig.ctrl.RandomMaxMs = 1000;
  rig.ctrl.PositionKind = 1;
  rig.BeginClicking();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  rig.ctrl.ClickTimer();
  EXPECT_EQ(rig.ctrl.Timer()->interval(), 1000);
  // At least 60 ms of the 1000 have passed, so about 940 may remain; a restarted countdown would
  // show nearly 1000.
  EXPECT_LE(rig.ctrl.Timer()->remainingTime(), 950);

  // A different interval counts afresh from now.
  rig.ctrl.RandomMinMs = rig.ctrl.RandomMaxMs = 3000;
  rig.ctrl.ClickTimer();
  EXPECT_EQ(rig.ctrl.Timer()->interval(), 3000);
  EXPECT_GT(rig.ctrl.Timer()->remainingTime(), 2000);
}

TEST(ClickController, RandomIntervalIsOneOfAHundredSteps) {
  Rig rig;
  rig.ctrl.Start(&rig.form);
  rig.ctrl.RandomMinMs = 100;
  rig.ctrl.RandomMaxMs = 5000;
  std::set<int> seen;
  for (int i = 0; i < 400; ++i) {
    rig.ctrl.RandomizeInterval();
    const int interval = rig.ctrl.Timer()->interval();
    ASSERT_GE(interval, 100);
    // The step is (5000 - 100) / 100 = 49 and the draw runs from 0 to 99, so the largest interval
    // is 100 + 99 * 49 = 4951 and the upper limit itself is never reached.
    ASSERT_LE(interval, 4951);
    ASSERT_EQ((interval - 100) % 49, 0) << interval;
    seen.insert(interval);
  }
  EXPECT_GT(seen.size(), 30u);  // reseeding does not repeat one value

  rig.ctrl.RandomMinMs = rig.ctrl.RandomMaxMs = 777;
  for (int i = 0; i < 20; ++i) {
    rig.ctrl.RandomizeInterval();
    ASSERT_EQ(rig.ctrl.Timer()->interval(), 777);
  }
}

// The interval is min + r * (max - min) / 100, rounded to the nearest whole number with halves
// going to the even one: 0 to 250 with r = 1 gives 2.5 and so 2, while 0 to 150 gives 1.5 and also
// 2. Limits given in reverse count downwards: 5000 - 49 = 4951. In the last row the span is
// 4294967295, more than 32 bits signed can hold, so the arithmetic has to be wider.
TEST(ClickController, RandomIntervalRoundsHalfToEven) {
  const struct {
    int32_t min, max, r;
    int interval;
  } cases[] = {
      {100, 5000, 0, 100},  {100, 5000, 99, 4951},   {100, 5000, 50, 2550},
      {0, 50, 1, 1},  // a draw of 0 ms ticks at the shortest period
      {0, 50, 3, 2},        {0, 50, 99, 50},         {0, 150, 1, 2},
      {0, 250, 1, 2},       {10, 10, 42, 10},        {5000, 100, 1, 4951},
      {5000, 100, 99, 149}, {0, -1000, 50, INT_MAX}, {INT_MIN, INT_MAX, 99, 2104533974},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " r " << c.r);
    Rig rig;
    rig.ctrl.Start(&rig.form);
    int bound = 0;
    rig.ctrl.SetRandom([&](int32_t b) {
      bound = b;
      return c.r;
    });
    rig.ctrl.RandomMinMs = c.min;
    rig.ctrl.RandomMaxMs = c.max;
    rig.ctrl.RandomizeInterval();
    EXPECT_EQ(bound, 100);
    EXPECT_EQ(rig.ctrl.Timer()->interval(), c.interval);
  }
}

// Whatever is pumped may stop or restart the run, so the tick has to check after each pumping
// whether its run is still the current one. An interrupted tick must not click, count, set a
// caption or pump again.
TEST(ClickController, StopOrStartDuringPumpingEndsTheTick) {
  enum class Phase { Wait, Click };
  const struct {
    const char* what;
    Phase phase;
    uint8_t kind;
    int pump;
    bool restart;  // Start anew instead of Stop
    bool running;
  } cases[] = {
      {"stop in a wait tick", Phase::Wait, 1, 1, false, false},
      {"new start in a wait tick", Phase::Wait, 1, 1, true, false},
      {"stop at a click tick's first pumping", Phase::Click, 1, 1, false, false},
      {"stop before the fixed point is read", Phase::Click, 1, 2, false, false},
      {"stop after a search that found nothing", Phase::Click, 3, 2, false, false},
      {"new start in a click tick", Phase::Click, 0, 1, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.ctrl.PositionKind = c.kind;
    rig.ctrl.PictureText = PatternText(3, 3);
    rig.ctrl.IntervalMs = 250;
    rig.ctrl.StopMode = 1;
    // With a limit of one click, a tick that wrongly carried on would also call the form's stop
    // routine, which stopClicks would reveal.
    rig.ctrl.RepeatTimes = 1;
    if (c.phase == Phase::Click) {
      rig.BeginClicking();
    } else {
      rig.ctrl.Start(&rig.form);
    }
    rig.atPump[c.pump] = [&] {
      if (c.restart) {
        rig.ctrl.Start(&rig.form);
      } else {
        rig.ctrl.Stop();
      }
    };
    if (c.phase == Phase::Click) {
      rig.ctrl.ClickTimer();
    } else {
      rig.ctrl.WaitTimer();
    }
    EXPECT_EQ(rig.pumps, c.pump);
    EXPECT_TRUE(rig.pointer.Events().empty());
    EXPECT_EQ(rig.ctrl.Count(), 0);
    EXPECT_TRUE(rig.form.captions.empty());
    EXPECT_EQ(rig.form.stopClicks, 0);
    EXPECT_EQ(rig.ctrl.Running(), c.running);
    EXPECT_EQ(rig.ctrl.Timer()->isActive(), c.restart);
    // A new start puts the timer back to the 1000 ms wait period, whereas Stop leaves the interval
    // as it was, here the 250 ms of the click phase.
    EXPECT_EQ(rig.ctrl.Timer()->interval(), c.restart || c.phase == Phase::Wait ? 1000 : 250);
  }
}

// A search that blocks until the test releases it, or until it is told to
// stop (as the real search does before every row); it counts what it saw.
class BlockingSearch {
 public:
  // The function returned keeps a pointer to this object, so the object must outlive every search
  // that runs it. The counters are atomic because the search thread writes them while the test
  // reads them.
  TBaseCtrl::SearchFunction Function() {
    return [this](TPointFinder& finder) {
      ++started;
      const int now = ++running;
      // Raises mostAtOnce to now unless it is already as high. A failed exchange reloads most with
      // the current value, so a higher figure stored by another thread is not overwritten.
      for (int most = mostAtOnce; now > most && !mostAtOnce.compare_exchange_weak(most, now);) {
      }
      bool stopped = false;
      {
        std::unique_lock lock(m_mutex);
        // The stop request is asked for first, so a search that was both told to stop and released
        // counts as stopped early.
        while (!(stopped = TBDSearchStop::Requested()) && !m_released) {
          // A stop request does not signal this condition variable, so the wait is cut into 1 ms
          // pieces to notice it.
          m_changed.wait_for(lock, std::chrono::milliseconds(1));
        }
      }
      if (stopped) {
        ++stoppedEarly;
      } else {
        // Runs after the lock is given back, so the real search does not hold up Release.
        finder.Search();
      }
      --running;
    };
  }
  void Release() {
    std::lock_guard lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
  }
  // Waits until a search has begun.
  void WaitForStart(int count) {
    while (started < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  std::atomic<int> started{0};
  std::atomic<int> running{0};
  std::atomic<int> mostAtOnce{0};
  std::atomic<int> stoppedEarly{0};

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_released = false;
};

// The interruption comes from the search pump, which the tick calls while it waits for the search
// thread. The tick must give up at once, although the search is still blocked, and a later run
// must work normally.
TEST(ClickController, StopOrStartDuringALongSearchEndsTheTickWithoutAClick) {
  for (const bool restart : {false, true}) {
    SCOPED_TRACE(restart ? "Start during the search" : "Stop during the search");
    Rig rig;
    rig.PaintPicture(600, 400, 5, 3);
    rig.ctrl.PictureText = PatternText(5, 3);
    rig.ctrl.PositionKind = 3;
    BlockingSearch search;
    rig.ctrl.SetSearch(search.Function());
    int searchPumps = 0;
    rig.ctrl.SetSearchPump([&] {
      // Only the first call interrupts. It waits until the search has really begun, because a stop
      // before that would test a different path.
      if (++searchPumps != 1) return;
      search.WaitForStart(1);
      if (restart) {
        rig.ctrl.Start(&rig.form);
        // The start hot key's tick, while this tick still runs: nothing.
        rig.ctrl.WaitTimer();
        // Both calls fall inside the tick that is still running, so they return at once and no
        // second search begins.
        rig.ctrl.ClickTimer();
      } else {
        rig.form.btnStopClick(nullptr);
      }
    });
    rig.BeginClicking();
    rig.ctrl.ClickTimer();
    EXPECT_EQ(searchPumps, 1);
    EXPECT_EQ(search.started, 1) << "no second search began";
    EXPECT_TRUE(rig.pointer.Events().empty());
    EXPECT_EQ(rig.ctrl.Count(), 0);
    EXPECT_TRUE(rig.form.captions.empty());
    EXPECT_EQ(rig.ctrl.Running(), restart);  // Start leaves Running as it was
    EXPECT_EQ(rig.ctrl.Timer()->isActive(), restart);

    // The run started again searches anew, once the search told to stop has
    // ended, and clicks: the stopped tick would have clicked too.
    search.Release();
    // Gives the search thread time to work while the new tick waits, and replaces the hook that
    // would count and interrupt.
    rig.ctrl.SetSearchPump([] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    rig.BeginClicking();
    rig.ctrl.ClickTimer();
    EXPECT_EQ(search.started, 2);
    EXPECT_EQ(search.stoppedEarly, 1);
    EXPECT_EQ(search.mostAtOnce, 1) << "two searches ran at once";
    EXPECT_EQ(rig.pointer.Events(), (Lines{"move 602,401", "LEFTDOWN 602,401", "LEFTUP 602,401"}));
    EXPECT_EQ(rig.form.captions, (Lines{kCaption + "1"}));
  }
}

TEST(ClickController, ExitDuringALongSearchFreesTheControllerWithoutWaitingForIt) {
  platform::FakeScreen screen(300, 200, kBackground);
  platform::FakePointer pointer;
  // Declared before the controller is created, so it is still there whenever the search thread
  // uses it. As nothing releases it, only a stop request can end the search.
  BlockingSearch search;  // never released
  QPointer<TBaseCtrl> ctrl = new TBaseCtrl(screen, pointer);
  ctrl->PictureText = PatternText(4, 4);
  ctrl->PositionKind = 3;
  ctrl->SetPump([] {});
  ctrl->SetSearch(search.Function());
  // EXIT as the main window handles it: stop, and free the controller once
  // its tick has ended.
  ctrl->SetSearchPump([&] {
    search.WaitForStart(1);
    ctrl->Stop();
    QObject::connect(ctrl, &TBaseCtrl::TickFinished, ctrl, &QObject::deleteLater);
  });
  ctrl->Start(nullptr);
  ctrl->WaitTimer();
  ctrl->ClickTimer();
  // The end of the tick only posts the deletion, so the controller still exists when ClickTimer
  // returns.
  ASSERT_FALSE(ctrl.isNull());
  // No event loop is running here, so the deferred deletion has to be delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(ctrl.isNull());
  // The search function uses an object on this test's stack, so a search that outlived the
  // controller could touch it after the test had returned.
  EXPECT_EQ(search.running, 0) << "the search still runs after the controller has gone";
  EXPECT_EQ(search.stoppedEarly, 1);
  EXPECT_TRUE(pointer.Events().empty());
}

TEST(ClickController, TheDefaultSearchPumpWakesWhenTheSearchEnds) {
  // No search pump set: the tick sleeps in the event loop until the search
  // thread wakes it, then clicks.
  Rig rig;
  rig.PaintPicture(20, 30, 5, 3);
  rig.ctrl.PictureText = PatternText(5, 3);
  rig.ctrl.PositionKind = 3;
  rig.BeginClicking();
  for (int tick = 1; tick <= 3; ++tick) rig.ctrl.ClickTimer();
  EXPECT_EQ(rig.ctrl.Count(), 3);
  EXPECT_EQ(rig.pointer.Events().size(), 9u);
}

TEST(ClickController, TicksNeverNest) {
  Rig rig;
  rig.ctrl.PositionKind = 1;
  rig.BeginClicking();
  int finished = 0;
  QObject::connect(&rig.ctrl, &TBaseCtrl::TickFinished, [&] { ++finished; });
  bool inTick = false;
  // Calls both tick methods from within a tick. They must return without pumping, clicking or
  // emitting TickFinished, which leaves one signal and the two pumps of a single fixed-point tick.
  rig.atPump[1] = [&] {
    inTick = rig.ctrl.InTick();
    rig.ctrl.ClickTimer();
    rig.ctrl.WaitTimer();
  };
  rig.ctrl.ClickTimer();
  EXPECT_TRUE(inTick);
  EXPECT_FALSE(rig.ctrl.InTick());
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(rig.pointer.Events(), (Lines{"move 0,0", "LEFTDOWN 0,0", "LEFTUP 0,0"}));
  EXPECT_EQ(rig.ctrl.Count(), 1);
  EXPECT_EQ(rig.pumps, 2);
}

TEST(ClickController, ControllerFreedDuringATickIsLeftAlone) {
  platform::FakeScreen screen(100, 100);
  platform::FakePointer pointer;

  // Freed outright inside the pumping: the tick ends without touching it.
  auto* doomed = new TBaseCtrl(screen, pointer);
  doomed->PositionKind = 1;
  doomed->Start(nullptr);
  doomed->SetPump([] {});
  doomed->WaitTimer();
  // Set only after the wait tick, so the deletion falls into the click tick. From then on doomed
  // dangles and must not be used again.
  doomed->SetPump([doomed] { delete doomed; });
  doomed->ClickTimer();
  EXPECT_TRUE(pointer.Events().empty());

  // The owner's way: free it once the tick has finished.
  QPointer<TBaseCtrl> deferred = new TBaseCtrl(screen, pointer);
  deferred->Start(nullptr);
  deferred->SetPump([&] {
    if (deferred->InTick()) {
      QObject::connect(deferred, &TBaseCtrl::TickFinished, deferred, &QObject::deleteLater);
    }
  });
  deferred->WaitTimer();
  // TickFinished has only queued the deletion; it takes effect when the posted events are sent
  // below.
  ASSERT_FALSE(deferred.isNull());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(deferred.isNull());
}

TEST(ClickController, ErrorInATickEndsItAndTheRunGoesOn) {
  Rig rig;
  rig.ctrl.PositionKind = 2;
  rig.ctrl.ColorName = "no such colour";
  rig.BeginClicking();
  int finished = 0;
  QObject::connect(&rig.ctrl, &TBaseCtrl::TickFinished, [&] { ++finished; });
  // Called directly, the tick passes the error on to its caller, but only after it has tidied up:
  // InTick is false again, TickFinished has been emitted once, and the run stays on for the next
  // tick.
  EXPECT_THROW(rig.ctrl.ClickTimer(), EConvertError);
  EXPECT_FALSE(rig.ctrl.InTick());
  EXPECT_EQ(finished, 1);
  EXPECT_TRUE(rig.ctrl.Running());
  EXPECT_TRUE(rig.pointer.Events().empty());
}

// Runs the event loop until `done` or a generous limit; false on the limit.
bool RunLoopUntil(const std::function<bool()>& done) {
  QTimer wake;  // lets the loop look at `done` even when nothing else happens
  wake.start(50);
  QElapsedTimer elapsed;
  elapsed.start();
  while (!done()) {
    if (elapsed.hasExpired(20000)) return false;
    // This call blocks until an event arrives, so without the wake timer a silent loop would never
    // get to the time limit.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Nothing is called by hand here: the first timer period of 1000 ms starts the clicking, and the
// third click ends the run through the form. An interval of 0 has to be raised to a real period
// rather than stop the timer.
TEST(ClickController, RunDrivenByTheRealTimer) {
  // An interval of 0, fixed or drawn every time, keeps the run clicking.
  const struct {
    const char* what;
    uint8_t mode;
    int32_t fixed, low, high;
  } cases[] = {
      {"fixed 20 ms", 0, 20, 0, 0}, {"fixed 0 ms", 0, 0, 0, 0}, {"every draw 0 ms", 1, 1000, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::FakeScreen screen(100, 100);
    platform::FakePointer pointer;
    TBaseCtrl ctrl(screen, pointer);
    RecordingForm form;
    form.ctrl = &ctrl;
    ctrl.PositionKind = 1;
    ctrl.PointX = 9;
    ctrl.PointY = 8;
    ctrl.IntervalMode = c.mode;
    ctrl.IntervalMs = c.fixed;
    ctrl.RandomMinMs = c.low;
    ctrl.RandomMaxMs = c.high;
    ctrl.StopMode = 1;
    ctrl.RepeatTimes = 3;
    ctrl.Start(&form);
    ASSERT_TRUE(RunLoopUntil([&] { return form.stopClicks > 0; }));
    EXPECT_EQ(form.stopClicks, 1);
    EXPECT_FALSE(ctrl.Running());
    EXPECT_EQ(ctrl.Count(), 3);
    EXPECT_EQ(pointer.Events().size(), 9u);
    EXPECT_EQ(form.captions, (Lines{kCaption + "1", kCaption + "2", kCaption + "3"}));
  }
}

// Unlike a direct call to ClickTimer, a tick fired by the timer must keep its error to itself,
// because Qt does not support exceptions thrown through its event loop.
TEST(ClickController, ErrorsRaisedInTimerTicksStayInside) {
  platform::FakeScreen screen(100, 100);
  platform::FakePointer pointer;
  TBaseCtrl ctrl(screen, pointer);
  ctrl.PositionKind = 2;
  ctrl.ColorName = "no such colour";
  ctrl.IntervalMs = 10;
  int finished = 0;
  QObject::connect(&ctrl, &TBaseCtrl::TickFinished, [&] { ++finished; });
  ctrl.Start(nullptr);
  // The first finished tick is the wait tick, so four of them mean that at least three failing
  // click ticks have run and the timer kept going after each failure.
  EXPECT_TRUE(RunLoopUntil([&] { return finished >= 4; }));
  EXPECT_TRUE(ctrl.Running());
  ctrl.Stop();
  EXPECT_TRUE(pointer.Events().empty());
}

}  // namespace
}  // namespace brellix
