// A desktop that refuses the pointer's input: a refused move or button event
// is no click. Nothing is pressed away from the click point, the count and
// the caption stay, and a run with a repeat count goes on until real clicks
// reach it. A desktop that is gone ends the run and is reported.
#include <gtest/gtest.h>

#include <QString>
#include <QTimer>
#include <string>
#include <vector>

#include "engine/ClickForm.h"
#include "engine/uBaseCtrl.h"
#include "platform/fake/FakePointer.h"
#include "platform/fake/FakeScreen.h"

namespace brellix {
namespace {

using Lines = std::vector<std::string>;

class CountingForm : public IClickForm {
 public:
  void SetCaption(const QString& caption) override { captions.push_back(caption.toStdString()); }
  void btnStopClick(QObject*) override {
    ++stopClicks;
    if (ctrl != nullptr) ctrl->Stop();
  }
  void DesktopLost(const QString& what) override {
    lost.push_back(what.toStdString());
    EXPECT_EQ(stopClicks, 1);  // reported after the run has ended
  }

  TBaseCtrl* ctrl = nullptr;
  Lines captions;
  Lines lost;
  int stopClicks = 0;
};

TEST(RefusedInput, RefusedMoveOrButtonIsNoClick) {
  const struct {
    const char* what;
    bool refuseMoves;
    bool refuseButtons;
    uint8_t action;
    Lines events;
  } cases[] = {
      {"refused move: no button event at all", true, false, 0, {"refused move 40,30"}},
      {"refused press and release",
       false,
       true,
       0,
       {"move 40,30", "refused LEFTDOWN 40,30", "refused LEFTUP 40,30"}},
      {"refused double click: released, no second press",
       false,
       true,
       1,
       {"move 40,30", "refused LEFTDOWN 40,30", "refused LEFTUP 40,30"}},
      {"refused button down", false, true, 2, {"move 40,30", "refused LEFTDOWN 40,30"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::FakeScreen screen{200, 100, 0x808080};
    platform::FakePointer pointer;
    TBaseCtrl ctrl{screen, pointer};
    CountingForm form;
    ctrl.SetPump([] {});
    pointer.PlaceCursor(5, 6);
    ctrl.PositionKind = 1;
    ctrl.PointX = 40;
    ctrl.PointY = 30;
    ctrl.MouseAction = c.action;
    ctrl.ReturnMode = 1;  // a refused click does not move the cursor back either
    ctrl.StopMode = 1;
    ctrl.RepeatTimes = 1;
    ctrl.Start(&form);
    ctrl.WaitTimer();
    ASSERT_TRUE(ctrl.Running());

    pointer.RefuseMoves(c.refuseMoves);
    pointer.RefuseButtons(c.refuseButtons);
    ctrl.ClickTimer();
    EXPECT_EQ(pointer.Events(), c.events);
    EXPECT_EQ(ctrl.Count(), 0);
    EXPECT_TRUE(form.captions.empty());
    EXPECT_EQ(form.stopClicks, 0);
    EXPECT_TRUE(ctrl.Running());

    // Once the desktop takes the input again, the next tick is the run's
    // one click, and it ends the run.
    pointer.RefuseMoves(false);
    pointer.RefuseButtons(false);
    pointer.ClearEvents();
    pointer.PlaceCursor(5, 6);
    ctrl.ClickTimer();
    EXPECT_EQ(ctrl.Count(), 1);
    EXPECT_EQ(form.stopClicks, 1);
    ASSERT_FALSE(pointer.Events().empty());
    EXPECT_EQ(pointer.Events().front(), "move 40,30");
    EXPECT_EQ(pointer.Events().back(), "move 5,6");
  }
}

// A lost desktop ends the run at once, says what was lost, and counts and
// clicks nothing; the next START runs again on the same controller.
TEST(RefusedInput, ALostDesktopEndsTheRunAndIsReportedNotFoundIsNot) {
  platform::FakeScreen screen{200, 100, 0x808080};
  platform::FakePointer pointer;
  TBaseCtrl ctrl{screen, pointer};
  CountingForm form;
  form.ctrl = &ctrl;
  ctrl.SetPump([] {});
  ctrl.PositionKind = 2;
  ctrl.ColorName = "clBlack";  // not on the screen
  ctrl.Start(&form);
  ctrl.WaitTimer();
  ctrl.ClickTimer();  // not found: the run goes on
  EXPECT_TRUE(ctrl.Running());
  EXPECT_TRUE(form.lost.empty());

  screen.LoseDesktop("the Wayland compositor has ended");
  ctrl.ClickTimer();
  EXPECT_FALSE(ctrl.Running());
  EXPECT_FALSE(ctrl.Timer()->isActive());
  EXPECT_EQ(form.stopClicks, 1);
  EXPECT_EQ(form.lost, Lines{"the Wayland compositor has ended"});
  EXPECT_TRUE(pointer.Events().empty());
  EXPECT_EQ(ctrl.Count(), 0);

  // A desktop that works again (a new session): the next run clicks.
  screen.FailCapturesWith(platform::CaptureResult::Ok);
  screen.SetPixel(30, 20, 0x000000);
  ctrl.Start(&form);
  ctrl.WaitTimer();
  ctrl.ClickTimer();
  EXPECT_EQ(pointer.Events(), (Lines{"move 30,20", "LEFTDOWN 30,20", "LEFTUP 30,20"}));
  EXPECT_EQ(form.lost.size(), 1u);
}

}  // namespace
}  // namespace brellix
