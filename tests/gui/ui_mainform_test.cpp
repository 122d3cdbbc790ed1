// The main window: its frame, captions, the START and STOP states, the failed
// START, the radio-button lock, the application's error handler and the close.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QGroupBox>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "engine/uBaseCtrl.h"
#include "image/BitmapDataQt.h"
#include "platform/fake/FakeHotKeys.h"
#include "platform/fake/FakePointer.h"
#include "platform/fake/FakeScreen.h"
#include "tests/support/OwnPath.h"
#include "ui/BrellixApplication.h"
#include "ui/UAbout.h"
#include "ui/uFRMDefine.h"
#include "ui/uMain2.h"

namespace brellix {
namespace {

// Drives a real main window against a fake screen, pointer and hot-key service, so no real input
// or key registration is involved. The fixture shows the window and gives it a captured picture;
// the tests then act through widgets, tray actions, fake key presses or handlers called directly,
// and compare the result with ExpectIdle or ExpectRunning. A run has two phases: a start arms the
// controller's timer, and the wait tick begins the click phase, in which Running() turns true.
// Tests call WaitTimer and ClickTimer themselves rather than wait for the timer. Closing the
// window clears MouseCtrl, so it must not be used after that.
const char* const kIdle = "Brellix 2.2";
const char* const kRunning = "Brellix 2.2  running..";
constexpr uint32_t kCtrlKey = 2;     // the Win32 MOD_CONTROL value
constexpr uint32_t kStartKey = 113;  // the Win32 VK_F2 value, the default start key

class MainFormTest : public testing::Test {
 protected:
  MainFormTest() : screen(800, 600) {
    form = std::make_unique<TMainForm>(screen, pointer, hotKeys);
    form->show();
    QApplication::processEvents();
    frm = form->frmDefine;
    // A captured picture: START refuses to run without one.
    QImage picture(3, 2, QImage::Format_RGB32);
    // The tray tip test paints a block of the same size and colour on the fake screen to let the
    // picture be found, so the two must change together.
    picture.fill(0x123456);
    frm->ImageBMP->Bitmap().image = picture;
    // The image was written straight into the bitmap, so the change has to be announced by hand.
    frm->ImageBMP->BitmapChanged();
  }
  ~MainFormTest() override {
    // Closing takes the window through its own shutdown, which frees the controller and the hot
    // keys. Tests that have already closed it come through here a second time.
    if (form) form->close();
  }

  // Built from frm at each call, so it works only after the constructor has set that pointer.
  std::vector<QRadioButton*> Radios() const {
    return {frm->rbFulll,     frm->rbPart,   frm->rbStopClick,
            frm->rbStopOrder, frm->rbFixInt, frm->rbRandInt};
  }

  // Idle: caption, START on, STOP off, panel and radio buttons enabled,
  // controller stopped.
  void ExpectIdle() {
    EXPECT_EQ(form->windowTitle().toStdString(), kIdle);
    EXPECT_TRUE(form->btnStart->isEnabled());
    EXPECT_FALSE(form->btnStop->isEnabled());
    EXPECT_TRUE(frm->plMain->isEnabled());
    for (QRadioButton* radio : Radios())
      EXPECT_TRUE(radio->isEnabled()) << radio->objectName().toStdString();
    // ASSERT leaves only this helper, not the calling test; it is here to keep the lines below
    // from dereferencing null.
    ASSERT_NE(form->MouseCtrl, nullptr);
    EXPECT_FALSE(form->MouseCtrl->Running());
    // An idle controller may have no timer at all, so the pointer is tested before isActive.
    EXPECT_FALSE(form->MouseCtrl->Timer() && form->MouseCtrl->Timer()->isActive());
  }

  // Describes the state from the moment of the start, so Running() is not checked: it is still
  // false during the wait phase. A start also hides the window, and a test that wants to click a
  // button afterwards must show it first.
  void ExpectRunning() {
    EXPECT_EQ(form->windowTitle().toStdString(), kRunning);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->btnStart->isEnabled());
    EXPECT_TRUE(form->btnStop->isEnabled());
    EXPECT_FALSE(frm->plMain->isEnabled());
    for (QRadioButton* radio : Radios()) {
      EXPECT_FALSE(radio->isEnabled()) << radio->objectName().toStdString();
    }
    ASSERT_NE(form->MouseCtrl, nullptr);
    EXPECT_TRUE(form->MouseCtrl->Timer()->isActive());
    EXPECT_EQ(form->MouseCtrl->Form(), form.get());
  }

  // Members are destroyed in reverse order, so the window, declared after the three fakes it was
  // constructed with, goes before them. Keep it below them.
  platform::FakeScreen screen;
  platform::FakePointer pointer;
  platform::FakeHotKeys hotKeys;
  std::unique_ptr<TMainForm> form;
  TfrmDefine* frm = nullptr;
};

TEST_F(MainFormTest, StartsIdleWithItsFrameAndMenu) {
  ExpectIdle();
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->objectName().toStdString(), "MainForm");
  EXPECT_EQ(form->ClientArea()->size(), QSize(413, 390));
  // Equal limits mean that the window cannot be resized.
  EXPECT_EQ(form->minimumSize(), form->maximumSize());
  const Qt::WindowFlags flags = form->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(form->windowIcon().isNull());
  EXPECT_EQ(form->m1->text().toStdString(), "About");
  EXPECT_EQ(form->m2->text().toStdString(), "Help");
  EXPECT_EQ(form->m1->objectName().toStdString(), "m1");
  EXPECT_EQ(form->m2->objectName().toStdString(), "m2");
  for (QPushButton* button : {form->btnStart, form->btnStop}) {
    EXPECT_TRUE(button->font().bold());
    EXPECT_EQ(button->palette().color(QPalette::Active, QPalette::ButtonText), QColor(Qt::blue));
  }
  EXPECT_FALSE(form->btnExit->font().bold());
}

TEST_F(MainFormTest, StartRunsAndStopComesBackIdle) {
  QTest::mouseClick(form->btnStart, Qt::LeftButton);
  ExpectRunning();
  // The panel's untouched settings reach the controller on a start: 10000 ms is an interval of 10
  // s. The tests of refused starts preset PositionKind to 0, so that a copied 3 would show.
  EXPECT_EQ(form->MouseCtrl->IntervalMs, 10000);
  EXPECT_EQ(form->MouseCtrl->PositionKind, 3);

  // The handler is called directly because the start has hidden the window and its STOP button
  // with it.
  form->btnStopClick(nullptr);
  ExpectIdle();
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->windowState() & Qt::WindowMinimized);

  // Once more, through the STOP button itself.
  QTest::mouseClick(form->btnStart, Qt::LeftButton);
  ExpectRunning();
  // The start hid the window again; it must be visible for the button to take a real click.
  form->show();
  QTest::mouseClick(form->btnStop, Qt::LeftButton);
  ExpectIdle();
}

TEST_F(MainFormTest, StopWhileIdleShowsAMinimisedWindowNormal) {
  // Minimised and then hidden, so the stop has two separate states to undo.
  form->setWindowState(Qt::WindowMinimized);
  form->hide();
  form->btnStopClick(nullptr);
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->windowState() & Qt::WindowMinimized);
  ExpectIdle();
}

TEST_F(MainFormTest, ControllerSetsTheCaptionThroughTheWindow) {
  IClickForm& clickForm = *form;
  clickForm.SetCaption(QStringLiteral("Brellix 2.2   times:3"));
  EXPECT_EQ(form->windowTitle().toStdString(), "Brellix 2.2   times:3");
}

// Answers the next message box, recording its text.
QString* AnswerNextMessageBox() {
  // Call this before the action that opens the box: a modal box blocks its caller in a nested
  // event loop, and only a timer that is already running can answer it from there. The caller owns
  // the returned string and must keep it alive until a box has been answered.
  auto* text = new QString;
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, text] {
    // The cast gives null both when nothing modal is open and when the modal widget is not a
    // message box; the timer then simply tries again 10 ms later.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      poll->stop();
      // Deferred deletion, since this code runs inside the timer's own signal.
      poll->deleteLater();
      *text = box->text();
      // Comes last, after the text has been read, because accepting closes the box and lets the
      // blocked caller go on.
      box->accept();
    }
  });
  poll->start();
  return text;
}

TEST_F(MainFormTest, AStartWithAFieldThatDoesNotConvertStaysIdleAndSaysWhy) {
  struct Case {
    QLineEdit* edit;
    const char* text;
    const char* message;
  };
  // The texts cover an empty field, a lone sign, a trailing letter, a leading letter, and a number
  // of digits only that is too large: 99999999999 is above 2147483647. Each message names the
  // field and its own range.
  const Case cases[] = {
      {frm->edIntSecond, "", "Fixed Interval Seconds: enter a whole number from 0 to 99."},
      {frm->edIntTen, "-", "Fixed Interval 1/10 S: enter a whole number from 0 to 9."},
      {frm->lblRanB, "1a", "Random Interval 1/10 S: enter a whole number from 0 to 999."},
      {frm->edColorR, "x5", "Search Scope R: enter a whole number from -2147483648 to 2147483647."},
      {frm->edStopTimes, "99999999999",
       "Stop till repeat: enter a whole number from -2147483648 to 2147483647."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TBaseCtrl* ctrl = form->MouseCtrl;
    // These marker values let a partial copy show: if a start wrote some fields before it met the
    // bad one, at least one check below would fail.
    ctrl->IntervalMs = 1234;
    ctrl->RepeatTimes = 5;
    ctrl->ScopeRight = 6;
    ctrl->PositionKind = 0;
    ctrl->RandomMinMs = 7;
    const QString before = c.edit->text();
    c.edit->setText(QString::fromLatin1(c.text));
    // The focus is parked on another field, so the later focus check proves that the failed start
    // moved it.
    frm->edIntHour->setFocus();

    // Armed before the click, because the click does not return until the box has been answered.
    std::unique_ptr<QString> shown(AnswerNextMessageBox());
    QTest::mouseClick(form->btnStart, Qt::LeftButton);

    EXPECT_EQ(shown->toStdString(), c.message);
    ExpectIdle();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->focusWidget(), c.edit);
    // The whole text is selected, ready to be typed over. For the empty field both sides are
    // empty.
    EXPECT_EQ(c.edit->selectedText(), c.edit->text());
    EXPECT_EQ(ctrl->IntervalMs, 1234);
    EXPECT_EQ(ctrl->RepeatTimes, 5);
    EXPECT_EQ(ctrl->ScopeRight, 6);
    EXPECT_EQ(ctrl->PositionKind, 0);
    EXPECT_EQ(ctrl->RandomMinMs, 7);
    // Puts the good text back, so that the next case fails on its own field and not on this one.
    c.edit->setText(before);
  }
}

TEST_F(MainFormTest, AStartWithoutAPictureIsRefusedAndSaysToCaptureOne) {
  frm->ImageBMP->Bitmap().image = QImage();
  frm->ImageBMP->BitmapChanged();
  TBaseCtrl* ctrl = form->MouseCtrl;
  ctrl->PositionKind = 0;
  // Both ways of starting: the button and the start hot key.
  for (bool hotKey : {false, true}) {
    SCOPED_TRACE(hotKey ? "hot key" : "button");
    // Moved away in each round, so the second one cannot pass on focus left over from the first.
    frm->edIntHour->setFocus();
    std::unique_ptr<QString> shown(AnswerNextMessageBox());
    if (hotKey) {
      ASSERT_TRUE(hotKeys.Press(kCtrlKey, kStartKey));
    } else {
      QTest::mouseClick(form->btnStart, Qt::LeftButton);
    }
    // Runs the event loop while it waits, so the check also holds if the box opens only after the
    // key press has returned.
    QTRY_COMPARE(*shown, QStringLiteral("Capture Picture: capture a picture to click on first."));
    ExpectIdle();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->focusWidget(), frm->btnBMP);
    EXPECT_EQ(ctrl->PositionKind, 0);  // nothing copied into the controller
  }
}

TEST_F(MainFormTest, LockRadioButtonsReachesEveryRadioButtonBelowTheControl) {
  TBaseForm::LockRadioButtons(form.get(), true);
  for (QRadioButton* radio : Radios()) EXPECT_FALSE(radio->isEnabled());
  // Controls of other kinds below the same root keep their state.
  EXPECT_TRUE(frm->edColorL->isEnabled());
  EXPECT_TRUE(form->btnStart->isEnabled());

  // Unlocking one group box enables only what lies below it.
  TBaseForm::LockRadioButtons(frm->GroupBox4, false);
  EXPECT_TRUE(frm->rbStopClick->isEnabled());
  EXPECT_TRUE(frm->rbStopOrder->isEnabled());
  EXPECT_FALSE(frm->rbFulll->isEnabled());

  // An unlock enables whatever each was before.
  frm->rbFixInt->setEnabled(false);
  TBaseForm::LockRadioButtons(form.get(), false);
  for (QRadioButton* radio : Radios()) EXPECT_TRUE(radio->isEnabled());
}

TEST_F(MainFormTest, ErrorsEscapingAHandlerAreDroppedSilently) {
  TApplication* app = TApplication::Instance();
  ASSERT_NE(app, nullptr);
  // Makes sure a handler is installed before an exception is thrown for it to catch.
  ASSERT_TRUE(static_cast<bool>(app->OnException()));
  bool after = false;
  // Thrown from a timer callback, so the exception leaves through Qt's event dispatch and not
  // through the test body.
  QTimer::singleShot(0, form.get(), [] { throw std::runtime_error("dropped"); });
  // Queued behind the throwing callback, so it runs only if the event loop outlives the exception.
  QTimer::singleShot(0, form.get(), [&after] { after = true; });
  QTRY_VERIFY(after);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  ExpectIdle();
}

TEST_F(MainFormTest, ExitClosesTheWindowFreesTheControllerAndUnregistersTheHotKeys) {
  // A QPointer turns null when its object is destroyed, which tells a freed controller from a
  // MouseCtrl that was merely cleared.
  QPointer<TBaseCtrl> ctrl = form->MouseCtrl;
  QTest::mouseClick(form->btnStart, Qt::LeftButton);
  form->show();
  hotKeys.ClearCalls();
  QTest::mouseClick(form->btnExit, Qt::LeftButton);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->MouseCtrl, nullptr);
  EXPECT_TRUE(ctrl.isNull());
  EXPECT_TRUE(hotKeys.Registrations().empty());
  // A stop or hot key that still arrives does nothing.
  form->btnStopClick(nullptr);
  // 2 and 114 are Ctrl+F3, the default stop key. The handler is called directly, since the key is
  // no longer registered, and has to cope with a null controller.
  form->WMHotKey(2, 114);
  EXPECT_FALSE(form->isVisible());
}

TEST_F(MainFormTest, ACloseDuringATickFreesTheControllerWhenTheTickEnds) {
  QTest::mouseClick(form->btnStart, Qt::LeftButton);
  QPointer<TBaseCtrl> ctrl = form->MouseCtrl;
  form->show();
  bool closedInTick = false;
  // The pump is called from within a tick, which makes it the place to close the window while
  // controller code is still on the stack.
  ctrl->SetPump([&] {
    // Closes once only, even if the pump is called again.
    if (!closedInTick) {
      closedInTick = true;
      form->close();
      EXPECT_FALSE(ctrl.isNull());  // not while the tick runs on it
    }
  });
  ctrl->WaitTimer();
  ASSERT_TRUE(closedInTick);
  // The window lets go of the controller at once, but the object itself is deleted later, so the
  // next check waits for it.
  EXPECT_EQ(form->MouseCtrl, nullptr);
  QTRY_VERIFY(ctrl.isNull());
}

// ---- Hot keys --------------------------------------------------------------

constexpr uint32_t kCtrl = 2;
// 4 is the Win32 MOD_SHIFT bit.
constexpr uint32_t kCtrlShift = 2 | 4;
// Function key codes are consecutive, so tests reach other keys by adding: kF3 + 1 is 115, F4, and
// kF2 + 5 is 118, F7.
constexpr uint32_t kF2 = 114 - 1;
constexpr uint32_t kF3 = 114;

TEST_F(MainFormTest, HotKeysAreRegisteredAtCreationStartKeyFirst) {
  // A second window with its own fake gives a log that starts at construction, apart from the
  // fixture's registrations.
  platform::FakeHotKeys fresh;
  TMainForm second(screen, pointer, fresh);
  // The two unregister calls carry id 0 because no ids exist yet. The start key is registered
  // before the stop key, and that order decides who gets a key chosen for both.
  const std::vector<std::string> expected = {
      "unregister 0",
      "unregister 0",
      "atom KOHUHotKeyStart 49152",
      "register 49152 2 113 ok",
      "atom KOHUHotKeyStop 49153",
      "register 49153 2 114 ok",
  };
  EXPECT_EQ(fresh.Calls(), expected);
  EXPECT_EQ(second.StartHotKeyCode, 113u);
  EXPECT_EQ(second.StopHotKeyCode, 114u);
  second.close();
  EXPECT_TRUE(fresh.Registrations().empty());
}

TEST_F(MainFormTest, EveryChoiceInEitherBoxRegistersBothKeysAnew) {
  hotKeys.ClearCalls();
  // The box index counts from F1, code 112, so index 5 gives 112 + 5 = 117.
  frm->cbHKStop->setCurrentIndex(5);  // F6
  const std::vector<std::string> stopChanged = {
      "unregister 49152",        "unregister 49153",          "atom KOHUHotKeyStart 49152",
      "register 49152 2 113 ok", "atom KOHUHotKeyStop 49153", "register 49153 2 117 ok",
  };
  EXPECT_EQ(hotKeys.Calls(), stopChanged);

  hotKeys.ClearCalls();
  frm->cbHKStart->setCurrentIndex(11);  // F12
  ASSERT_EQ(hotKeys.Calls().size(), 6u);
  // Entries 3 and 5 of the six calls are the start and stop registrations. Index 11 gives 112 + 11
  // = 123, and the stop key keeps its earlier 117.
  EXPECT_EQ(hotKeys.Calls()[3], "register 49152 2 123 ok");
  EXPECT_EQ(hotKeys.Calls()[5], "register 49153 2 117 ok");
  EXPECT_EQ(hotKeys.Registrations().size(), 2u);
}

// What a hot key did: started a run, brought the window back idle, or nothing.
enum class Outcome { Started, Stopped, Nothing };

TEST_F(MainFormTest, HotKeysFollowTheDecisionTable) {
  struct Case {
    const char* name;
    int startIndex, stopIndex;  // the boxes' choices
    bool running;               // the controller in its click phase
    uint32_t modifiers, key;
    Outcome outcome;
  };
  // Index 1 is F2 and index 2 is F3. With both boxes on F3 the same press starts an idle program
  // and stops a running one, so the controller's state decides, not the id that holds the key.
  const Case cases[] = {
      {"start key while idle", 1, 2, false, kCtrl, kF2, Outcome::Started},
      {"start key during a run", 1, 2, true, kCtrl, kF2, Outcome::Nothing},
      {"stop key during a run", 1, 2, true, kCtrl, kF3, Outcome::Stopped},
      {"stop key while idle", 1, 2, false, kCtrl, kF3, Outcome::Stopped},
      {"shared key while idle", 2, 2, false, kCtrl, kF3, Outcome::Started},
      {"shared key during a run", 2, 2, true, kCtrl, kF3, Outcome::Stopped},
      {"ctrl+shift is not a hot key", 1, 2, false, kCtrlShift, kF2, Outcome::Nothing},
      {"another F-key", 1, 2, true, kCtrl, kF3 + 1, Outcome::Nothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frm->cbHKStart->setCurrentIndex(c.startIndex);
    frm->cbHKStop->setCurrentIndex(c.stopIndex);
    if (c.running) {
      QTest::mouseClick(form->btnStart, Qt::LeftButton);
      form->MouseCtrl->WaitTimer();  // the wait tick: the click phase begins
      ASSERT_TRUE(form->MouseCtrl->Running());
    } else {
      form->hide();  // the stop key while idle shows the window
    }
    // Taken just before the key, since Nothing means no change from here, whatever the caption and
    // visibility happen to be.
    const std::string before = form->windowTitle().toStdString();
    const bool visibleBefore = form->isVisible();

    // The key as the desktop delivers it, and the handler itself for keys the
    // desktop would not deliver.
    if (!hotKeys.Press(c.modifiers, c.key)) form->WMHotKey(c.modifiers, c.key);

    switch (c.outcome) {
      case Outcome::Started:
        ExpectRunning();
        EXPECT_FALSE(form->MouseCtrl->Running());  // the wait phase
        break;
      case Outcome::Stopped:
        ExpectIdle();
        EXPECT_TRUE(form->isVisible());
        break;
      case Outcome::Nothing:
        EXPECT_EQ(form->windowTitle().toStdString(), before);
        EXPECT_EQ(form->isVisible(), visibleBefore);
        EXPECT_EQ(form->MouseCtrl->Running(), c.running);
        break;
    }
    // Returns each case to an idle, visible window, so that the next one can click START.
    form->btnStopClick(nullptr);
  }
}

TEST_F(MainFormTest, TheSameKeyForBothBelongsToStart) {
  // The stop box already stands at index 2, so both keys are now F3. Start registers first and the
  // second request is refused.
  frm->cbHKStart->setCurrentIndex(2);
  EXPECT_EQ(hotKeys.HolderOf(kCtrl, kF3), form->StartHotKeyId);
  EXPECT_EQ(hotKeys.Calls().back(), "register 49153 2 114 refused");
  // Choosing another stop key registers both properly again.
  frm->cbHKStop->setCurrentIndex(3);
  EXPECT_EQ(hotKeys.HolderOf(kCtrl, kF3), form->StartHotKeyId);
  // Index 3 is 112 + 3 = 115, which is kF3 + 1.
  EXPECT_EQ(hotKeys.HolderOf(kCtrl, kF3 + 1), form->StopHotKeyId);
}

TEST_F(MainFormTest, AKeyTakenByAnotherProgramFailsSilently) {
  hotKeys.HoldByOtherProgram(kCtrl, kF2 + 5);
  // Index 6 is 112 + 6 = 118, the same code as kF2 + 5 above.
  frm->cbHKStart->setCurrentIndex(6);  // F7, held elsewhere
  EXPECT_FALSE(hotKeys.HolderOf(kCtrl, kF2 + 5).has_value());
  EXPECT_FALSE(hotKeys.Press(kCtrl, kF2 + 5));
  ExpectIdle();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// ---- Tray icon, minimise, menu ---------------------------------------------

TEST_F(MainFormTest, TrayIconTogglesTheWindowOnClicksOnly) {
  QSystemTrayIcon* tray = form->TrayIcon();
  ASSERT_NE(tray, nullptr);
  EXPECT_FALSE(tray->icon().isNull());

  struct Case {
    std::vector<QSystemTrayIcon::ActivationReason> reasons;
    bool visibleAfter;
  };
  // The cases build on each other, each beginning with the visibility the last one left. The
  // window starts visible: one click hides it, the next shows it. In the double click both signals
  // toggle, hidden and then shown, so it ends visible.
  const Case cases[] = {
      {{QSystemTrayIcon::Trigger}, false},
      {{QSystemTrayIcon::Trigger}, true},
      // A double click reaches Qt as a click and then a double click.
      {{QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick}, true},
      {{QSystemTrayIcon::Context}, true},
      {{QSystemTrayIcon::MiddleClick}, true},
      {{QSystemTrayIcon::Unknown}, true},
  };
  for (const Case& c : cases) {
    for (QSystemTrayIcon::ActivationReason reason : c.reasons) emit tray->activated(reason);
    EXPECT_EQ(form->isVisible(), c.visibleAfter);
  }

  // It works during a run too, and changes nothing else.
  QTest::mouseClick(form->btnStart, Qt::LeftButton);
  // The start hid the window, so this click shows it.
  emit tray->activated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->windowTitle().toStdString(), kRunning);
  EXPECT_TRUE(form->MouseCtrl->Timer()->isActive());

  QPointer<QSystemTrayIcon> gone = tray;
  form->close();
  EXPECT_TRUE(gone.isNull());
  EXPECT_EQ(form->TrayIcon(), nullptr);
}

// Qt's offscreen platform has no system tray: the window stays minimised,
// where the task bar shows it, rather than hidden with nothing to bring it
// back. (With a tray it hides: the x11 tests show that on a real desktop.)
TEST_F(MainFormTest, WithoutATrayMinimisingLeavesTheWindowMinimised) {
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  form->setWindowState(Qt::WindowMinimized);
  QApplication::processEvents();
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->windowState() & Qt::WindowMinimized);
  // Clears only the minimised bit and leaves the other state flags alone.
  form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
  QApplication::processEvents();
  EXPECT_TRUE(form->isVisible());
  ExpectIdle();
}

TEST_F(MainFormTest, AboutShowsANewWindowModalBoxEachTimeAndReturnsAtOnce) {
  std::vector<QPointer<TFMAbout>> boxes;
  for (int i = 0; i < 2; ++i) {
    form->m1->trigger();  // returns with the box open
    // Finds the box as a child of the window, so the first round's box must be gone before the
    // second round searches.
    auto* box = form->findChild<TFMAbout*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    boxes.emplace_back(box);
    box->close();
    // Deferred deletions are delivered here explicitly; otherwise the closed box could still exist
    // in the next round.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  for (const QPointer<TFMAbout>& box : boxes) EXPECT_TRUE(box.isNull());  // freed after use
}

TEST_F(MainFormTest, TrayTipSaysWhatTheProgramDoes) {
  QSystemTrayIcon* tray = form->TrayIcon();
  ASSERT_NE(tray, nullptr);
  const auto tip = [tray] { return tray->toolTip().toStdString(); };
  EXPECT_EQ(tip(), "Brellix 2.2: idle");

  QTest::mouseClick(form->btnStart, Qt::LeftButton);
  EXPECT_EQ(tip(), "Brellix 2.2: running, 0 clicks");
  form->MouseCtrl->WaitTimer();
  ASSERT_TRUE(form->MouseCtrl->Running());
  form->MouseCtrl->ClickTimer();  // the picture is not on the screen
  EXPECT_EQ(tip(), "Brellix 2.2: running, 0 clicks");

  // Same size and colour as the fixture's picture, so the click ticks that follow find it and
  // count.
  screen.FillRect(100, 50, 3, 2, 0x123456);
  form->MouseCtrl->ClickTimer();
  EXPECT_EQ(tip(), "Brellix 2.2: running, 1 click");
  form->MouseCtrl->ClickTimer();
  EXPECT_EQ(tip(), "Brellix 2.2: running, 2 clicks");

  // Gone for longer than the tip's threshold.
  screen.FillRect(100, 50, 3, 2, 0);
  // A real wait, 100 ms past the threshold, because the time unseen passes on a real clock.
  QTest::qWait(int(TMForm::kUnseenTipSeconds) * 1000 + 100);
  form->MouseCtrl->ClickTimer();
  // rfind with position 0 matches only at the start of the text. The number of seconds depends on
  // timing and is left unchecked.
  EXPECT_EQ(tip().rfind("Brellix 2.2: running, 2 clicks; the picture has not been seen for ", 0),
            0u)
      << tip();

  form->btnStopClick(nullptr);
  EXPECT_EQ(tip(), "Brellix 2.2: idle");
}

TEST_F(MainFormTest, TrayTipTexts) {
  // The unseen times 4 and 5 pin the threshold from both sides: 4 s adds nothing to the tip, 5 s
  // adds the remark. One click is written in the singular.
  const struct {
    int32_t clicks;
    int64_t unseen;
    const char* tip;
  } cases[] = {
      {0, 0, "Brellix 2.2: running, 0 clicks"},
      {1, 4, "Brellix 2.2: running, 1 click"},
      {7, 5, "Brellix 2.2: running, 7 clicks; the picture has not been seen for 5 s"},
      {7, 125, "Brellix 2.2: running, 7 clicks; the picture has not been seen for 125 s"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TMForm::RunningTip(c.clicks, c.unseen).toStdString(), c.tip);
}

TEST_F(MainFormTest, TrayMenuShowsStartsStopsAndQuits) {
  QMenu* menu = form->TrayIcon()->contextMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu, form->TrayMenu());
  QStringList texts;
  for (QAction* action : menu->actions()) texts << action->text();
  EXPECT_EQ(texts, (QStringList{"Show", "Start", "Stop", "Quit"}));
  // Gives null for an unknown label, and the calls below use the result unchecked, so the labels
  // here must match the list just compared.
  const auto item = [menu](const char* text) {
    for (QAction* action : menu->actions())
      if (action->text() == QLatin1String(text)) return action;
    return static_cast<QAction*>(nullptr);
  };

  form->hide();
  item("Show")->trigger();
  EXPECT_TRUE(form->isVisible());
  item("Start")->trigger();
  ExpectRunning();
  item("Stop")->trigger();
  ExpectIdle();
  bool closed = false;
  QObject::connect(form.get(), &TMForm::Closed, [&] { closed = true; });
  // Quit is tried during a run, so closing has to end the run as well.
  item("Start")->trigger();
  item("Quit")->trigger();
  EXPECT_TRUE(closed);
  EXPECT_EQ(form->MouseCtrl, nullptr);
}

// Records the addresses that the program hands to the desktop.
class AddressRecorder : public QObject {
  Q_OBJECT
 public:
  QStringList addresses;
 public slots:
  // Qt looks this slot up by the name passed to setUrlHandler, so the name and the QUrl parameter
  // must stay as they are, and the class needs Q_OBJECT.
  void Open(const QUrl& url) { addresses << url.toString(); }
};

TEST_F(MainFormTest, HelpOpensTheHelpPageOfTheProgram) {
  const test::OwnPath path;  // no xdg-open: the registered handler serves
  AddressRecorder recorder;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "Open");
  form->m2->trigger();
  // Removed before the first ASSERT, which could leave the test while Qt still pointed to the
  // local recorder.
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  // In a build tree: the page of the source tree.
  ASSERT_EQ(recorder.addresses.size(), 1);
  const QString page = QUrl(recorder.addresses.front()).toLocalFile();
  EXPECT_TRUE(page.endsWith(QStringLiteral("/data/help/index.html"))) << page.toStdString();
  QFile file(page);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  // The help page has to name the controls as the program labels them, so renaming one means
  // editing the page too.
  for (const char* step : {"Capture Picture", "START", "Stop", "Quit"})
    EXPECT_TRUE(text.contains(QLatin1String(step))) << step;
  EXPECT_FALSE(text.contains(QLatin1String("example.org"))) << "no placeholder address";
}

}  // namespace
}  // namespace brellix

#include "ui_mainform_test.moc"
