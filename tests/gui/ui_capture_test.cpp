// The panel's two capture commands: Capture Scope and Capture Picture, the
// ways a picker ends without a selection, a grab that fails, and the wait
// for a settled screen before the picker.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

#include "engine/uFunction.h"
#include "image/BitmapDataQt.h"
#include "tests/gui/PanelFixture.h"
#include "ui/uCapture.h"
#include "ui/uCopy.h"

namespace brellix {
namespace {

// ---- Capture commands ------------------------------------------------------

// Drives the next region picker once it is shown modally: `drag` gets it.
void WhenPickerShows(std::function<void(TfmCopy&)> drag) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, drag] {
    if (auto* picker = qobject_cast<TfmCopy*>(QApplication::activeModalWidget())) {
      poll->stop();
      poll->deleteLater();
      drag(*picker);
    }
  });
  poll->start();
}

void Drag(TfmCopy& picker, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
  QWidget* image = picker.Image1();
  QTest::mouseMove(image, from);
  QTest::mousePress(image, button, {}, from);
  QTest::mouseMove(image, to);
  QTest::mouseRelease(image, button, {}, to);
}

TEST_F(PanelTest, CaptureScopeWritesTheDraggedEdgesWhateverTheDirection) {
  struct Case {
    QPoint from, to;
    Qt::MouseButton button;
    const char *left, *top, *right, *bottom;
  };
  const Case cases[] = {
      {{10, 20}, {40, 35}, Qt::LeftButton, "10", "20", "40", "35"},
      {{40, 35}, {10, 20}, Qt::MiddleButton, "10", "20", "40", "35"},
      {{5, 7}, {7, 9}, Qt::LeftButton, "5", "7", "7", "9"},  // the smallest real drag
      // Beyond the screen, longer than the edits' typing limit: written whole.
      {{30, 20}, {-1500, 12345}, Qt::LeftButton, "-1500", "20", "30", "12345"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    bool hiddenMeanwhile = false;
    WhenPickerShows([&](TfmCopy& picker) {
      hiddenMeanwhile = !form->isVisible();
      Drag(picker, c.from, c.to, c.button);
    });
    QTest::mouseClick(frm->Button1, Qt::LeftButton);
    EXPECT_TRUE(hiddenMeanwhile);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(frm->edColorL->text().toStdString(), c.left);
    EXPECT_EQ(frm->edColorT->text().toStdString(), c.top);
    EXPECT_EQ(frm->edColorR->text().toStdString(), c.right);
    EXPECT_EQ(frm->edColorB->text().toStdString(), c.bottom);
  }
  EXPECT_TRUE(frm->rbPart->isChecked());  // a captured scope is the one searched

  // Typing is held to the limit again once the text fits it.
  frm->edColorL->setFocus();
  frm->edColorL->selectAll();
  QTest::keyClicks(frm->edColorL, "123456");
  EXPECT_EQ(frm->edColorL->text().toStdString(), "1234");
  EXPECT_EQ(frm->edColorL->maxLength(), 4);
}

TEST_F(PanelTest, CapturePictureShowsTheFrozenScreenRectangleInThePreview) {
  screen.FillRect(100, 50, 30, 20, 0x123456);
  screen.SetPixel(100, 50, 0xff0000);
  screen.SetPixel(129, 69, 0x00ff00);
  WhenPickerShows([&](TfmCopy& picker) {
    // The screen changes after the snapshot, as a button under the pointer
    // does: what the user saw and chose is what counts.
    screen.FillRect(90, 40, 60, 40, 0xabcdef);
    Drag(picker, {129 + 1, 69 + 1}, {100, 50});
  });
  QTest::mouseClick(frm->btnBMP, Qt::LeftButton);
  ASSERT_TRUE(form->isVisible());

  const QImage image = frm->ImageBMP->Bitmap().image;
  ASSERT_EQ(image.size(), QSize(30, 20));
  EXPECT_EQ(image.pixel(0, 0) & 0xffffff, 0xff0000u);
  EXPECT_EQ(image.pixel(29, 19) & 0xffffff, 0x00ff00u);
  EXPECT_EQ(image.pixel(5, 5) & 0xffffff, 0x123456u);
  // The preview takes the picture's size and stays at its place.
  EXPECT_EQ(frm->ImageBMP->geometry(), QRect(2, 2, 30, 20));
  EXPECT_FALSE(frm->ImageBMP->pixmap().isNull());

  // START's copy carries the same picture as picture text.
  frm->FillDefinition(*ctrl);
  TMemoryStream stream;
  frm->ImageBMP->Bitmap().SaveToStream(stream);
  EXPECT_EQ(ctrl->PictureText, StreamToBase64(stream));
  TBDBitmapData* picture = ctrl->GetPictureData();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Width(), 30);
  EXPECT_EQ(picture->PixelAt(0, 0), 0xff0000u);
  EXPECT_EQ(picture->PixelAt(29, 19), 0x00ff00u);
}

TEST_F(PanelTest, APickerClosedWithoutASelectionChangesNothing) {
  WhenPickerShows([](TfmCopy& picker) {
    QTest::mousePress(picker.Image1(), Qt::LeftButton, {}, {3, 3});
    picker.reject();
  });
  QTest::mouseClick(frm->Button1, Qt::LeftButton);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(frm->edColorL->text().toStdString(), "0");
  EXPECT_EQ(frm->edColorR->text().toStdString(), "640");

  WhenPickerShows([](TfmCopy& picker) { picker.reject(); });
  QTest::mouseClick(frm->btnBMP, Qt::LeftButton);
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(frm->ImageBMP->Bitmap().Empty());
}

// Answers the next message box; its text lands in the string given back.
std::shared_ptr<QString> AnswerNextMessageBox() {
  auto text = std::make_shared<QString>();
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, text] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      poll->stop();
      poll->deleteLater();
      *text = box->text();
      box->accept();
    }
  });
  poll->start();
  return text;
}

// Captures the rectangle (100, 50)-(130, 70) as the preview's picture.
void CaptureKnownPicture(TfrmDefine* frm) {
  WhenPickerShows([](TfmCopy& picker) { Drag(picker, {100, 50}, {130, 70}); });
  QTest::mouseClick(frm->btnBMP, Qt::LeftButton);
}

TEST_F(PanelTest, EscapeARightClickOrADragWithoutSizeCaptureNothing) {
  screen.FillRect(100, 50, 30, 20, 0x123456);
  CaptureKnownPicture(frm);
  const QImage before = frm->ImageBMP->Bitmap().image;
  ASSERT_EQ(before.size(), QSize(30, 20));
  frm->rbFulll->setChecked(true);

  struct Case {
    const char* how;
    std::function<void(TfmCopy&)> act;
  };
  const Case cases[] = {
      {"Escape", [](TfmCopy& picker) { QTest::keyClick(&picker, Qt::Key_Escape); }},
      {"right click while tracking",
       [](TfmCopy& picker) {
         QTest::mouseClick(picker.Image1(), Qt::RightButton, {}, {9, 9});
       }},
      {"right press during a drag",
       [](TfmCopy& picker) {
         QTest::mousePress(picker.Image1(), Qt::LeftButton, {}, {10, 10});
         QTest::mouseMove(picker.Image1(), {60, 40});
         QTest::mousePress(picker.Image1(), Qt::RightButton, {}, {60, 40});
       }},
      {"a click, then Escape",
       [](TfmCopy& picker) {
         // Under 2 x 2 pixels: nothing is selected and the picker stays.
         Drag(picker, {20, 20}, {21, 21});
         EXPECT_TRUE(picker.isVisible());
         EXPECT_TRUE(picker.Tracking());
         EXPECT_FALSE(picker.Dragging());
         QTest::keyClick(&picker, Qt::Key_Escape);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    for (QPushButton* command : {frm->btnBMP, frm->Button1}) {
      WhenPickerShows(c.act);
      QTest::mouseClick(command, Qt::LeftButton);
      EXPECT_TRUE(form->isVisible());
      EXPECT_EQ(frm->ImageBMP->Bitmap().image, before);
      EXPECT_EQ(frm->edColorL->text().toStdString(), "0");
      EXPECT_EQ(frm->edColorR->text().toStdString(), "640");
      EXPECT_TRUE(frm->rbFulll->isChecked());
    }
  }
}

TEST_F(PanelTest, AGrabThatFailsSaysSoAndKeepsThePicture) {
  screen.FillRect(100, 50, 30, 20, 0x123456);
  CaptureKnownPicture(frm);
  const QImage before = frm->ImageBMP->Bitmap().image;
  ASSERT_EQ(before.size(), QSize(30, 20));

  screen.FailCapturesWith(platform::CaptureResult::CaptureFailed);
  const std::shared_ptr<QString> shown = AnswerNextMessageBox();
  WhenPickerShows([](TfmCopy& picker) { Drag(picker, {10, 10}, {50, 40}); });
  QTest::mouseClick(frm->btnBMP, Qt::LeftButton);
  QTRY_COMPARE(*shown, TfrmDefine::CaptureFailedMessage());
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(frm->ImageBMP->Bitmap().image, before);
}

TEST_F(PanelTest, ThePickerShowsTheScreenWithoutTheMainWindow) {
  // The fake desktop draws the window while it is shown; the frozen screen
  // is taken once it is gone.
  ASSERT_EQ(screen.Pixel(kWindowLeft, kWindowTop), kWindowColour);
  QRgb seen = 0;
  WhenPickerShows([&](TfmCopy& picker) {
    seen = picker.Picture().pixel(kWindowLeft, kWindowTop) & 0xffffff;
    picker.Cancel();
  });
  QTest::mouseClick(frm->Button1, Qt::LeftButton);
  EXPECT_EQ(seen, PatternAt(kWindowLeft, kWindowTop));
}

// ---- The wait for a settled screen -----------------------------------------

// A screen whose pixel (0, 0) shows `frames[i]` at the i-th grab, the last
// one for ever after.
struct SettleCase {
  const char* what;
  std::vector<uint32_t> frames;  // pixel (0, 0) grab by grab
  uint32_t expected;             // pixel (0, 0) of the frozen screen
  int grabs;                     // grabs made
};

TEST(SettledScreen, WaitsForTheHideAndForTwoGrabsThatAgreeWithinBounds) {
  constexpr uint32_t kShown = 0x111111;  // the screen with the window
  std::vector<uint32_t> late(kHiddenGrabs + 10, kShown);
  late.push_back(0x222222);
  std::vector<uint32_t> restless;
  for (int i = 0; i < 40; ++i) restless.push_back(0x300000 + i);
  const SettleCase cases[] = {
      {"the hide shows at once", {0x222222}, 0x222222, 2},
      {"the hide shows at the third grab", {kShown, kShown, 0x222222}, 0x222222, 4},
      // A desktop dithered by a few levels still shows the window.
      {"dithered, then the hide", {kShown + 0x080808, kShown - 0x080808, 0x222222}, 0x222222, 4},
      {"a fade: two frames in between", {0x222220, 0x222221, 0x222222}, 0x222222, 4},
      {"the window never goes", late, kShown, kHiddenGrabs + 1},
      {"the screen never holds still", restless, 0x300000 + kSteadyGrabs - 1, kSteadyGrabs},
  };
  for (const SettleCase& c : cases) {
    SCOPED_TRACE(c.what);
    platform::FakeScreen screen(8, 6, kShown);
    TFrozenScreen shown;
    ASSERT_TRUE(shown.Freeze(screen, 8, 6));
    size_t next = 0;
    auto advance = [&] {
      screen.SetPixel(0, 0, c.frames[std::min(next, c.frames.size() - 1)]);
      ++next;
    };
    advance();
    const int before = screen.CaptureCount();
    const std::unique_ptr<TFrozenScreen> settled = FreezeSettled(screen, shown, advance);
    ASSERT_TRUE(settled->Read());
    EXPECT_EQ(settled->Pixels().PixelAt(0, 0), c.expected);
    EXPECT_EQ(screen.CaptureCount() - before, c.grabs);
  }
}

TEST(SettledScreen, AScreenThatCannotBeReadGivesAnUnreadFrame) {
  platform::FakeScreen screen(8, 6);
  TFrozenScreen shown;
  screen.FailCapturesWith(platform::CaptureResult::CaptureFailed);
  int pauses = 0;
  EXPECT_FALSE(FreezeSettled(screen, shown, [&] { ++pauses; })->Read());
  EXPECT_EQ(pauses, 0);
}

}  // namespace
}  // namespace brellix
