// The region picker: its snapshot, its three states, the inverting marks it
// draws into the snapshot and the selection it reports.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "platform/fake/FakeScreen.h"
#include "ui/uCopy.h"

namespace brellix {
namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "picker_window";
  static char* argv[] = {name, nullptr};
  // Never destroyed: at exit Qt's own globals may already be gone.
  static auto* app = new QApplication(argc, argv);
  return *app;
}

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

using PixelSet = std::set<std::pair<int, int>>;

// Every pixel of the screen differs from its neighbours and from its inverse.
uint32_t PatternAt(int32_t x, int32_t y) {
  return (uint32_t(x * 4) << 16) | (uint32_t(y * 5) << 8) | uint32_t((x * 7 + y * 3) & 0xFF);
}

// The pixels of `picture` that differ from the snapshot. Each of them must
// be the exact inverse of the snapshot's pixel: marks only invert.
PixelSet InvertedPixels(const QImage& picture, const QImage& snapshot) {
  PixelSet inverted;
  EXPECT_EQ(picture.size(), snapshot.size());
  for (int y = 0; y < snapshot.height(); ++y) {
    for (int x = 0; x < snapshot.width(); ++x) {
      const uint32_t now = picture.pixel(x, y) & 0xFFFFFF;
      const uint32_t before = snapshot.pixel(x, y) & 0xFFFFFF;
      if (now == before) continue;
      EXPECT_EQ(now, before ^ 0xFFFFFFu) << "at " << x << "," << y;
      inverted.insert({x, y});
    }
  }
  return inverted;
}

// Two full-length lines through (x, y); the crossing pixel is inverted by
// both and keeps its colour.
PixelSet Crosshair(int x, int y) {
  PixelSet pixels;
  for (int row = 0; row < kHeight; ++row)
    if (row != y) pixels.insert({x, row});
  for (int column = 0; column < kWidth; ++column)
    if (column != x) pixels.insert({column, y});
  return pixels;
}

// The outline from (left, top) to (right, bottom), both included.
PixelSet Outline(int left, int top, int right, int bottom) {
  PixelSet pixels;
  for (int x = left; x <= right; ++x) pixels.insert({x, top}), pixels.insert({x, bottom});
  for (int y = top; y <= bottom; ++y) pixels.insert({left, y}), pixels.insert({right, y});
  return pixels;
}

PixelSet operator+(PixelSet a, const PixelSet& b) {
  a.insert(b.begin(), b.end());
  return a;
}

class PickerTest : public ::testing::Test {
 protected:
  PickerTest() : screen(kWidth, kHeight) {
    App();
    snapshot = QImage(kWidth, kHeight, QImage::Format_RGB32);
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        screen.SetPixel(x, y, PatternAt(x, y));
        snapshot.setPixel(x, y, 0xFF000000u | PatternAt(x, y));
      }
    }
  }

  PixelSet Marks(const TfmCopy& picker) const { return InvertedPixels(picker.Picture(), snapshot); }

  platform::FakeScreen screen;
  QImage snapshot;
};

TEST_F(PickerTest, CreationTakesTheSnapshotAndStartsTracking) {
  TfmCopy picker(screen);
  EXPECT_EQ(picker.Picture().size(), QSize(kWidth, kHeight));
  EXPECT_TRUE(Marks(picker).empty()) << "no mark before the first move";
  EXPECT_TRUE(picker.Tracking());
  EXPECT_FALSE(picker.Dragging());
  EXPECT_EQ(picker.CrossPos(), (TPoint{-1, -1}));
  EXPECT_EQ(picker.StartCorner(), (TPoint{0, 0}));
  EXPECT_EQ(picker.CurrentCorner(), (TPoint{0, 0}));
  EXPECT_EQ(picker.EndCorner(), (TPoint{0, 0}));
  EXPECT_NE(picker.ModalResult(), 1);
  EXPECT_EQ(screen.CaptureCount(), 1);

  // A borderless window over the primary screen, Image1 filling it.
  EXPECT_TRUE(picker.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(picker.geometry(), QGuiApplication::primaryScreen()->geometry());
  ASSERT_NE(picker.Image1(), nullptr);
  EXPECT_EQ(picker.Image1()->objectName(), QStringLiteral("Image1"));
  EXPECT_EQ(picker.Image1()->geometry(), picker.rect());
  EXPECT_TRUE(picker.Image1()->hasMouseTracking());
}

TEST_F(PickerTest, CrosshairFollowsTheMouseAndErasesItself) {
  TfmCopy picker(screen);
  picker.Image1MouseMove(10, 20);
  EXPECT_EQ(Marks(picker), Crosshair(10, 20));
  EXPECT_EQ(picker.CrossPos(), (TPoint{10, 20}));

  picker.Image1MouseMove(0, kHeight - 1);
  EXPECT_EQ(Marks(picker), Crosshair(0, kHeight - 1));
  picker.Image1MouseMove(kWidth - 1, 0);
  EXPECT_EQ(Marks(picker), Crosshair(kWidth - 1, 0));

  // The same place twice: erased and drawn again.
  picker.Image1MouseMove(kWidth - 1, 0);
  EXPECT_EQ(Marks(picker), Crosshair(kWidth - 1, 0));

  // The press removes the crosshair: the snapshot is back, pixel for pixel.
  picker.Image1MouseDown(5, 6);
  EXPECT_EQ(picker.Picture(), snapshot);
  EXPECT_FALSE(picker.Tracking());
  EXPECT_TRUE(picker.Dragging());
  EXPECT_EQ(picker.StartCorner(), (TPoint{5, 6}));
  EXPECT_EQ(picker.CurrentCorner(), (TPoint{5, 6}));
}

TEST_F(PickerTest, PressWithoutAMoveLeavesTheSnapshotUntouched) {
  TfmCopy picker(screen);
  picker.Image1MouseDown(30, 30);
  EXPECT_EQ(picker.Picture(), snapshot) << "no rubber band until the mouse moves";
}

TEST_F(PickerTest, ADragOfLessThanTwoPixelsEitherWaySelectsNothing) {
  struct Case {
    TPoint start, end;
  };
  const Case cases[] = {
      {{30, 30}, {30, 30}},  // a click
      {{30, 30}, {31, 31}},  // a twitch
      {{5, 9}, {25, 9}},     // flat: it would reach the screen's bottom edge
      {{5, 30}, {6, 2}},     // one pixel wide
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.end.X << "," << c.end.Y);
    TfmCopy picker(screen);
    picker.Image1MouseMove(c.start.X, c.start.Y);
    picker.Image1MouseDown(c.start.X, c.start.Y);
    picker.Image1MouseMove(c.end.X, c.end.Y);
    picker.Image1MouseUp(c.end.X, c.end.Y);
    // Back to tracking, the band gone and the crosshair at the release.
    EXPECT_NE(picker.ModalResult(), 1);
    EXPECT_TRUE(picker.Tracking());
    EXPECT_FALSE(picker.Dragging());
    EXPECT_EQ(Marks(picker), Crosshair(c.end.X, c.end.Y));
    // A real drag then selects as usual.
    picker.Image1MouseDown(10, 10);
    picker.Image1MouseMove(12, 12);
    picker.Image1MouseUp(12, 12);
    EXPECT_EQ(picker.ModalResult(), 1);
    EXPECT_EQ(picker.Selection().Width(), 2);
  }
}

TEST_F(PickerTest, RubberBandOutlinesTheDragAndFollowsTheMouse) {
  struct Case {
    TPoint start;
    TPoint mouse;
    PixelSet outline;
  };
  // The band leaves out the right column and the bottom row of the rectangle
  // spanned by its corners, whatever their order.
  const std::vector<Case> cases = {
      {{5, 5}, {10, 9}, Outline(5, 5, 9, 8)},
      {{10, 9}, {5, 5}, Outline(5, 5, 9, 8)},
      {{10, 5}, {5, 9}, Outline(5, 5, 9, 8)},
      {{5, 5}, {6, 6}, PixelSet{{5, 5}}},
      {{5, 5}, {20, 6}, Outline(5, 5, 19, 5)},
      {{5, 5}, {5, 30}, PixelSet{}},
      // Beyond the screen only the top row and the left column remain.
      {{60, 40}, {200, 300}, Outline(60, 40, 63, 40) + Outline(60, 40, 60, 47)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.start.X << "," << c.start.Y << " to "
                                    << c.mouse.X << "," << c.mouse.Y);
    TfmCopy picker(screen);
    picker.Image1MouseMove(c.start.X, c.start.Y);
    picker.Image1MouseDown(c.start.X, c.start.Y);
    // A detour first: each band erases the one before.
    picker.Image1MouseMove(c.start.X + 3, c.start.Y + 2);
    picker.Image1MouseMove(c.mouse.X, c.mouse.Y);
    EXPECT_EQ(Marks(picker), c.outline);
    EXPECT_EQ(picker.CurrentCorner(), c.mouse);
    EXPECT_TRUE(picker.Dragging());
    EXPECT_NE(picker.ModalResult(), 1);
  }
}

TEST_F(PickerTest, BandBackAtTheStartRestoresTheSnapshot) {
  TfmCopy picker(screen);
  picker.Image1MouseDown(12, 12);
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{40, 30}, {2, 3}, {-5, 100}, {12, 30}})
    picker.Image1MouseMove(x, y);
  picker.Image1MouseMove(12, 12);
  EXPECT_EQ(picker.Picture(), snapshot);
}

TEST_F(PickerTest, ReleaseCompletesTheSelectionInEitherDirection) {
  struct Case {
    TPoint start;
    TPoint end;
    int32_t left, top, width, height;
  };
  const std::vector<Case> cases = {
      {{10, 12}, {30, 40}, 10, 12, 20, 28},  // top left to bottom right
      {{30, 40}, {10, 12}, 10, 12, 20, 28},  // bottom right to top left
      {{30, 12}, {10, 40}, 10, 12, 20, 28},  // top right to bottom left
      {{10, 40}, {30, 12}, 10, 12, 20, 28},  // bottom left to top right
      {{7, 7}, {9, 9}, 7, 7, 2, 2},          // the smallest selection
      {{5, 30}, {7, 2}, 5, 2, 2, 28},        // narrow, upwards
      {{20, 20}, {-4, 90}, -4, 20, 24, 70},  // left the screen while dragging
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.start.X << "," << c.start.Y << " to " << c.end.X
                                    << "," << c.end.Y);
    TfmCopy picker(screen);
    picker.Image1MouseMove(c.start.X, c.start.Y);
    picker.Image1MouseDown(c.start.X, c.start.Y);
    picker.Image1MouseMove(c.end.X, c.end.Y);
    picker.Image1MouseUp(c.end.X, c.end.Y);
    EXPECT_FALSE(picker.Dragging());
    EXPECT_FALSE(picker.Tracking());
    EXPECT_EQ(picker.ModalResult(), 1);
    EXPECT_EQ(picker.StartCorner(), c.start);
    EXPECT_EQ(picker.EndCorner(), c.end);
    const TPickerSelection selection = picker.Selection();
    EXPECT_EQ(selection.Left, c.left);
    EXPECT_EQ(selection.Top, c.top);
    EXPECT_EQ(selection.Width(), c.width);
    EXPECT_EQ(selection.Height(), c.height);
    EXPECT_EQ(selection.Right - selection.Left, c.width);
    EXPECT_EQ(selection.Bottom - selection.Top, c.height);
  }
}

TEST_F(PickerTest, SecondPressEndsTheDragAndLaterEventsChangeNothing) {
  TfmCopy picker(screen);
  picker.Image1MouseMove(10, 10);
  picker.Image1MouseDown(10, 10);
  picker.Image1MouseMove(20, 20);
  picker.Image1MouseDown(25, 30);
  EXPECT_FALSE(picker.Dragging());
  EXPECT_EQ(picker.EndCorner(), (TPoint{25, 30}));
  EXPECT_EQ(picker.ModalResult(), 1);
  const QImage done = picker.Picture();

  // The releases of both buttons, and moves, once the selection is done.
  picker.Image1MouseUp(40, 40);
  picker.Image1MouseMove(41, 42);
  picker.Image1MouseUp(43, 44);
  EXPECT_EQ(picker.EndCorner(), (TPoint{25, 30}));
  EXPECT_EQ(picker.CurrentCorner(), (TPoint{20, 20}));
  EXPECT_EQ(picker.CrossPos(), (TPoint{10, 10}));
  EXPECT_EQ(picker.ModalResult(), 1);
  EXPECT_EQ(picker.Picture(), done);
}

TEST_F(PickerTest, TheSnapshotStaysAsTheUserSawItUnderTheMarks) {
  TfmCopy picker(screen);
  picker.Image1MouseMove(10, 8);
  picker.Image1MouseDown(10, 8);
  picker.Image1MouseMove(30, 20);
  // The screen changes meanwhile, as a button under the pointer does.
  screen.FillRect(0, 0, kWidth, kHeight, 0x808080);
  ASSERT_FALSE(Marks(picker).empty());

  TBDBitmapData copy;
  ASSERT_TRUE(copy.CopyScreen(&picker.Snapshot(), 5, 4, 30, 20));
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 30; ++x) ASSERT_EQ(copy.PixelAt(x, y), PatternAt(5 + x, 4 + y));
  // CopyScreen's rules: beyond the screen is black, a size of 0 reaches
  // the screen's edge.
  ASSERT_TRUE(copy.CopyScreen(&picker.Snapshot(), 60, 44, 8, 8));
  EXPECT_EQ(copy.PixelAt(3, 3), PatternAt(63, 47));
  EXPECT_EQ(copy.PixelAt(4, 3), 0u);
  EXPECT_EQ(copy.PixelAt(3, 4), 0u);
  ASSERT_TRUE(copy.CopyScreen(&picker.Snapshot(), 50, 30, 0, 0));
  EXPECT_EQ(copy.Width(), kWidth - 50);
  EXPECT_EQ(copy.Height(), kHeight - 30);
  EXPECT_EQ(copy.PixelAt(13, 17), PatternAt(63, 47));
  EXPECT_EQ(screen.CaptureCount(), 1) << "the live screen is read once, for the snapshot";
}

TEST_F(PickerTest, ReleaseBeforeAnyPressDoesNothing) {
  TfmCopy picker(screen);
  picker.Image1MouseMove(3, 4);
  picker.Image1MouseUp(3, 4);
  EXPECT_TRUE(picker.Tracking());
  EXPECT_FALSE(picker.Dragging());
  EXPECT_NE(picker.ModalResult(), 1);
  EXPECT_EQ(Marks(picker), Crosshair(3, 4));
}

// Mouse events as the window system delivers them to Image1.
void SendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

TEST_F(PickerTest, ShownModallyTheLeftAndMiddleButtonsSelectAlike) {
  for (Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton}) {
    SCOPED_TRACE(testing::Message() << "button " << int(button));
    TfmCopy picker(screen);
    QTimer::singleShot(0, &picker, [&picker, button] {
      QWidget* image = picker.Image1();
      SendMouse(image, QEvent::MouseMove, {40, 30}, Qt::NoButton, Qt::NoButton);
      SendMouse(image, QEvent::MouseButtonPress, {40, 30}, button, button);
      SendMouse(image, QEvent::MouseMove, {12, 8}, Qt::NoButton, button);
      SendMouse(image, QEvent::MouseButtonRelease, {12, 8}, button, Qt::NoButton);
    });
    EXPECT_EQ(picker.exec(), 1);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(picker.StartCorner(), (TPoint{40, 30}));
    EXPECT_EQ(picker.EndCorner(), (TPoint{12, 8}));
  }
}

TEST_F(PickerTest, SecondButtonDuringTheDragEndsTheModalLoop) {
  TfmCopy picker(screen);
  QTimer::singleShot(0, &picker, [&picker] {
    QWidget* image = picker.Image1();
    SendMouse(image, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(image, QEvent::MouseMove, {9, 9}, Qt::NoButton, Qt::LeftButton);
    SendMouse(image, QEvent::MouseButtonPress, {11, 13}, Qt::MiddleButton,
              Qt::LeftButton | Qt::MiddleButton);
  });
  EXPECT_EQ(picker.exec(), 1);
  EXPECT_EQ(picker.EndCorner(), (TPoint{11, 13}));
}

TEST_F(PickerTest, EscapeARightPressOrClosingCancels) {
  struct Case {
    const char* how;
    bool pressFirst;
    std::function<void(TfmCopy&)> cancel;
  };
  const auto escape = [](TfmCopy& picker) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&picker, &key);
  };
  const auto rightPress = [](TfmCopy& picker) {
    SendMouse(picker.Image1(), QEvent::MouseButtonPress, {20, 20}, Qt::RightButton,
              Qt::RightButton);
  };
  const auto close = [](TfmCopy& picker) { picker.close(); };
  const Case cases[] = {
      {"Escape while tracking", false, escape},
      {"Escape while dragging", true, escape},
      {"right press while tracking", false, rightPress},
      {"right press while dragging", true, rightPress},
      {"closed while tracking", false, close},
      {"closed while dragging", true, close},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    TfmCopy picker(screen);
    QTimer::singleShot(0, &picker, [&picker, &c] {
      if (c.pressFirst) {
        picker.Image1MouseDown(4, 4);
        picker.Image1MouseMove(30, 30);
      }
      c.cancel(picker);
    });
    EXPECT_EQ(picker.exec(), 0);
    EXPECT_NE(picker.ModalResult(), 1);
    EXPECT_FALSE(picker.isVisible());
  }
}

TEST_F(PickerTest, AHintOnTheShownImageSaysHowToUseItAndStaysOutOfTheSnapshot) {
  // A screen large enough for the whole line.
  platform::FakeScreen wide(900, 200, 0x336699);
  TfmCopy picker(wide);
  picker.Image1()->resize(900, 200);
  EXPECT_TRUE(TfmCopy::HintText().contains(QStringLiteral("Esc")));
  const QRect top = picker.HintArea();
  ASSERT_TRUE(QRect(0, 0, 900, 200).contains(top));
  EXPECT_LT(top.top(), 100);

  const QImage shown = picker.Image1()->grab().toImage();
  int hintPixels = 0;
  for (int y = top.top(); y <= top.bottom(); ++y)
    for (int x = top.left(); x <= top.right(); ++x)
      hintPixels += (shown.pixel(x, y) & 0xffffff) != 0x336699u;
  EXPECT_GT(hintPixels, top.width() * top.height() / 2) << "the hint is painted";
  EXPECT_EQ(shown.pixel(2, 150) & 0xffffff, 0x336699u) << "and only there";
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 900; ++x) ASSERT_EQ(picker.Picture().pixel(x, y) & 0xffffff, 0x336699u);

  // Near it, the pointer sends it to the bottom, out of the way; away, back.
  picker.Image1MouseMove(top.center().x(), top.center().y());
  EXPECT_GT(picker.HintArea().top(), 100);
  picker.Image1MouseMove(450, 150);
  EXPECT_EQ(picker.HintArea(), top);
}

TEST_F(PickerTest, UnreadableScreenStillLetsTheUserSelect) {
  screen.FailCapturesWith(platform::CaptureResult::CaptureFailed);
  TfmCopy picker(screen);
  TBDBitmapData copy;
  EXPECT_FALSE(copy.CopyScreen(&picker.Snapshot(), 1, 2, 7, 7)) << "fails as the screen did";
  ASSERT_EQ(picker.Picture().size(), QSize(kWidth, kHeight));
  picker.Image1MouseMove(1, 2);
  picker.Image1MouseDown(1, 2);
  picker.Image1MouseUp(8, 9);
  EXPECT_EQ(picker.ModalResult(), 1);
  EXPECT_EQ(picker.Selection().Width(), 7);
}

// Qt hands the picker positions in device-independent pixels: the screen
// pixel divided by the device pixel ratio. The picker takes them back to
// screen pixels, and paints its picture one screen pixel per device pixel.
TEST(ScreenPixels, DeviceIndependentPositionsMapBackToScreenPixels) {
  App();
  constexpr int kScreenW = 1920;
  constexpr int kScreenH = 1080;
  struct Case {
    qreal ratio;
    TPoint from, to;  // screen pixels of a press and a release
  };
  const Case cases[] = {
      {1, {10, 20}, {400, 300}},
      {1.25, {kScreenW - 1, kScreenH - 1}, {0, 0}},  // the last pixel, dragged in reverse
      {1.5, {1001, 333}, {kScreenW - 1, kScreenH - 1}},
      {1.5, {kScreenW - 1, 7}, {3, kScreenH - 1}},  // reverse in x only
      {2, {kScreenW - 1, kScreenH - 1}, {1, 1}},
      {2, {5, 5}, {-3, kScreenH + 41}},  // beyond the screen: as they come
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << " from " << c.from.X << ","
                                    << c.from.Y << " to " << c.to.X << "," << c.to.Y);
    // As Qt divides: device pixels from the window's top-left over the ratio.
    const auto position = [&](TPoint at) { return QPointF(at.X / c.ratio, at.Y / c.ratio); };
    EXPECT_EQ(ScreenPixelAt(position(c.from), c.ratio), c.from);
    EXPECT_EQ(ScreenPixelAt(position(c.to), c.ratio), c.to);
    // A position within a device pixel still names that pixel.
    EXPECT_EQ(ScreenPixelAt(position(c.from) + QPointF(0.4, 0.4) / c.ratio, c.ratio), c.from);

    platform::FakeScreen screen(kScreenW, kScreenH);
    TfmCopy picker(screen);
    picker.Image1MouseDown(ScreenPixelAt(position(c.from), c.ratio).X,
                           ScreenPixelAt(position(c.from), c.ratio).Y);
    picker.Image1MouseUp(ScreenPixelAt(position(c.to), c.ratio).X,
                         ScreenPixelAt(position(c.to), c.ratio).Y);
    const TPickerSelection selection = picker.Selection();
    EXPECT_EQ(selection.Left, std::min(c.from.X, c.to.X));
    EXPECT_EQ(selection.Top, std::min(c.from.Y, c.to.Y));
    EXPECT_EQ(selection.Right, std::max(c.from.X, c.to.X));
    EXPECT_EQ(selection.Bottom, std::max(c.from.Y, c.to.Y));

    // What a mark changes is repainted: the covering area holds its pixels.
    const QRect marked(c.from.X, c.from.Y, 1, 1);
    const QRect covering = CoveringArea(marked, c.ratio);
    EXPECT_LE(covering.left() * c.ratio, marked.left());
    EXPECT_GE((covering.right() + 1) * c.ratio, marked.right() + 1);
    EXPECT_LE(covering.width(), 2);

    // Painted on a device of that ratio, the picture is pixel for pixel
    // what it was, in any painted area.
    QImage picture(41, 29, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        picture.setPixel(x, y, 0xFF000000u | PatternAt(x, y));
    QImage device(picture.size(), QImage::Format_RGB32);
    device.fill(Qt::white);
    device.setDevicePixelRatio(c.ratio);
    {
      QPainter painter(&device);
      DrawScreenPixels(painter, picture, QRect(0, 0, 13, 9), c.ratio);
      DrawScreenPixels(painter, picture, QRect(13, 0, 100, 100), c.ratio);
      DrawScreenPixels(painter, picture, QRect(0, 9, 13, 100), c.ratio);
    }
    device.setDevicePixelRatio(1);
    EXPECT_EQ(device, picture);
  }
}

TEST_F(PickerTest, EmptyScreenGivesAnEmptyPictureAndNoCrash) {
  platform::FakeScreen empty(0, 0);
  TfmCopy picker(empty);
  EXPECT_TRUE(picker.Picture().isNull());
  picker.Image1MouseMove(1, 2);
  picker.Image1MouseDown(1, 2);
  picker.Image1MouseMove(5, 5);
  picker.Image1MouseUp(3, 4);
  EXPECT_EQ(picker.ModalResult(), 1);
}

}  // namespace
}  // namespace brellix
