#include "ui/uCopy.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace brellix {

namespace {

// Larger screens than this are not shown: the snapshot's memory is sized
// from what the screen service reports, so that is bounded first.
constexpr int32_t kMaxScreenSide = 32767;

// The pointer grab is asked for every 20 ms for up to two seconds, until the
// window manager has mapped the picker's window.
constexpr int kHoldRetryMs = 20;
constexpr int kHoldTries = 100;
constexpr int kHoldRefusals = 5;

// Positions that Qt divided by the ratio come back a hair below the whole
// screen pixel they started from.
constexpr double kPositionSlack = 1.0 / 1024;

// A selection narrower or lower than this, in screen pixels, is a click
// without a real drag: it selects nothing.
constexpr int64_t kLeastSide = 2;

// The hint's distance from the screen's edge and its inner margins, and how
// close the pointer may come before the hint moves to the other edge
// (device-independent pixels).
constexpr int kHintEdge = 8;
constexpr int kHintPadding = 6;
constexpr int kHintClearance = 24;

// Wayland gives ordinary windows no pointer grab, and Qt warns at every
// request; a full-screen window there gets the pointer events of its output.
bool WindowSystemGrabsPointer() {
  return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// Image1: shows the picker's picture one screen pixel per device pixel from
// its top-left corner and hands every mouse press, move and release to the
// picker in screen pixels, whatever button.
class TPickerImage : public QWidget {
 public:
  explicit TPickerImage(TfmCopy* form) : QWidget(form), m_form(form) {
    setObjectName(QStringLiteral("Image1"));
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    DrawScreenPixels(painter, m_form->Picture(), event->rect(), devicePixelRatioF());
    m_form->DrawHint(painter);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::RightButton) {
      m_form->Cancel();
      return;
    }
    const TPoint at = Position(event);
    m_form->Image1MouseDown(at.X, at.Y);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    const TPoint at = Position(event);
    m_form->Image1MouseMove(at.X, at.Y);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    const TPoint at = Position(event);
    m_form->Image1MouseUp(at.X, at.Y);
  }

 private:
  // Image1 fills the picker from the primary monitor's top-left pixel, so
  // its positions in screen pixels are screen coordinates. They are read in
  // the picker's window, where Qt keeps the fractions that it rounds off a
  // widget's own position: at a ratio of 2 every other screen pixel would
  // be lost.
  TPoint Position(const QMouseEvent* event) const {
    return ScreenPixelAt(event->scenePosition(), devicePixelRatioF());
  }

  TfmCopy* m_form;
};

int32_t ToInt32(double value) {
  return static_cast<int32_t>(std::clamp<double>(value, std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max()));
}

}  // namespace

TPoint ScreenPixelAt(QPointF At, qreal Ratio) {
  return TPoint{ToInt32(std::floor(At.x() * Ratio + kPositionSlack)),
                ToInt32(std::floor(At.y() * Ratio + kPositionSlack))};
}

QRect CoveringArea(const QRect& Area, qreal Ratio) {
  const int left = ToInt32(std::floor(Area.left() / Ratio));
  const int top = ToInt32(std::floor(Area.top() / Ratio));
  const int right = ToInt32(std::ceil((double(Area.left()) + Area.width()) / Ratio));
  const int bottom = ToInt32(std::ceil((double(Area.top()) + Area.height()) / Ratio));
  return QRect(left, top, right - left, bottom - top);
}

void DrawScreenPixels(QPainter& Painter, const QImage& Picture, const QRect& Area, qreal Ratio) {
  // In device pixels: the painter's own scale by the ratio is undone, so the
  // picture is neither magnified nor smoothed.
  const int left = ToInt32(std::floor(Area.left() * Ratio));
  const int top = ToInt32(std::floor(Area.top() * Ratio));
  const int right = ToInt32(std::ceil((double(Area.left()) + Area.width()) * Ratio));
  const int bottom = ToInt32(std::ceil((double(Area.top()) + Area.height()) * Ratio));
  const QRect device(left, top, right - left, bottom - top);
  Painter.save();
  Painter.scale(1 / Ratio, 1 / Ratio);
  Painter.fillRect(device, Qt::black);
  Painter.drawImage(device.topLeft(), Picture, device);
  Painter.restore();
}

// ---- TFrozenScreen ---------------------------------------------------------

bool TFrozenScreen::Freeze(platform::IScreenCapture& Screen, int32_t width, int32_t height) {
  m_width = width;
  m_height = height;
  m_read = m_pixels.CopyScreen(&Screen, 0, 0, width, height) && m_pixels.HasPixels() &&
           m_pixels.Width() == width && m_pixels.Height() == height;
  if (!m_read) m_pixels.Clear();
  return m_read;
}

bool TFrozenScreen::SamePixels(const TFrozenScreen& Other, int Tolerance) const {
  if (!m_read || !Other.m_read || m_width != Other.m_width || m_height != Other.m_height) {
    return false;
  }
  // Row by row: the fill bytes at the rows' ends carry no pixels.
  const size_t rowBytes = static_cast<size_t>(m_width) * 3;
  for (int32_t row = 0; row < m_height; ++row) {
    const uint8_t* mine = m_pixels.Bits() + int64_t{row} * m_pixels.LineBytes();
    const uint8_t* theirs = Other.m_pixels.Bits() + int64_t{row} * Other.m_pixels.LineBytes();
    if (std::memcmp(mine, theirs, rowBytes) == 0) continue;
    if (Tolerance <= 0) return false;
    for (size_t i = 0; i < rowBytes; ++i) {
      if (std::abs(int{mine[i]} - int{theirs[i]}) > Tolerance) return false;
    }
  }
  return true;
}

platform::CaptureResult TFrozenScreen::Capture(int32_t left, int32_t top, int32_t width,
                                               int32_t height, uint8_t* bits, int32_t lineBytes) {
  if (!m_read) return platform::CaptureResult::CaptureFailed;
  // The part of each row that lies on the snapshot; the rest is black.
  const int64_t from = std::clamp<int64_t>(left, 0, m_width);
  const int64_t to = std::clamp<int64_t>(int64_t{left} + width, 0, m_width);
  for (int32_t row = 0; row < height; ++row) {
    // Rows are stored bottom row first, here as in the snapshot.
    uint8_t* out = bits + static_cast<int64_t>(height - 1 - row) * lineBytes;
    std::memset(out, 0, static_cast<size_t>(width) * 3);
    const int64_t y = int64_t{top} + row;
    if (y < 0 || y >= m_height || from >= to) continue;
    const uint8_t* in = m_pixels.Bits() + (m_height - 1 - y) * m_pixels.LineBytes();
    std::memcpy(out + 3 * (from - left), in + 3 * from, static_cast<size_t>(3 * (to - from)));
  }
  return platform::CaptureResult::Ok;
}

// ---- TfmCopy ---------------------------------------------------------------

TPickerSelection TPickerSelection::FromCorners(TPoint A, TPoint B) {
  return TPickerSelection{std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X),
                          std::max(A.Y, B.Y)};
}

TfmCopy::TfmCopy(platform::IScreenCapture& Screen, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("fmCopy"));
  m_image1 = new TPickerImage(this);
  FormCreate(Screen);
}

TfmCopy::~TfmCopy() = default;

void TfmCopy::FormCreate(platform::IScreenCapture& Screen) {
  // The snapshot: the whole primary screen, as it is now.
  const int32_t width = Screen.ScreenWidth();
  const int32_t height = Screen.ScreenHeight();
  if (width > 0 && height > 0 && width <= kMaxScreenSide && height <= kMaxScreenSide) {
    // One 32-bit word per pixel, so that a mark inverts a pixel in one step.
    m_picture = QImage(width, height, QImage::Format_RGB32);
    if (!m_picture.isNull()) {
      // An unreadable screen shows black; the selection still works.
      m_picture.fill(Qt::black);
      if (m_snapshot.Freeze(Screen, width, height)) {
        const TBDBitmapData& pixels = m_snapshot.Pixels();
        for (int32_t y = 0; y < height; ++y) {
          const uint8_t* in = pixels.Bits() + int64_t{height - 1 - y} * pixels.LineBytes();
          auto* out = reinterpret_cast<uint32_t*>(m_picture.scanLine(y));
          for (int32_t x = 0; x < width; ++x, in += 3) {
            out[x] = 0xFF000000u | uint32_t{in[2]} << 16 | uint32_t{in[1]} << 8 | in[0];
          }
        }
      }
      m_screenWidth = width;
      m_screenHeight = height;
    }
  }

  // Over the whole primary screen, above its panels and docks. Image1 starts
  // at the screen's top-left pixel: its positions in screen pixels are
  // screen coordinates.
  QRect area(0, 0, m_screenWidth, m_screenHeight);
  if (const QScreen* primary = QGuiApplication::primaryScreen()) area = primary->geometry();
  setGeometry(area);
  m_image1->setGeometry(0, 0, area.width(), area.height());
  setWindowState(Qt::WindowFullScreen);

  m_crossPos = TPoint{-1, -1};
  m_tracking = true;
}

void TfmCopy::Image1MouseMove(int32_t X, int32_t Y) {
  if (m_dragging) {
    DrawRubberBand(m_startCorner, m_currentCorner);
    DrawRubberBand(m_startCorner, TPoint{X, Y});
    m_currentCorner = TPoint{X, Y};
  } else if (m_tracking) {
    // The first removal, at (-1, -1), lies outside the picture.
    DrawCrosshair(m_crossPos);
    DrawCrosshair(TPoint{X, Y});
    m_crossPos = TPoint{X, Y};
  }
  PlaceHint(TPoint{X, Y});
}

void TfmCopy::Image1MouseDown(int32_t X, int32_t Y) {
  if (m_dragging) {
    // A second button during the drag ends the selection here.
    Finish(X, Y);
    return;
  }
  m_tracking = false;
  DrawCrosshair(m_crossPos);
  m_startCorner = TPoint{X, Y};
  m_currentCorner = TPoint{X, Y};
  m_dragging = true;
}

void TfmCopy::Image1MouseUp(int32_t X, int32_t Y) {
  if (m_dragging) Finish(X, Y);
}

void TfmCopy::Finish(int32_t X, int32_t Y) {
  const TPickerSelection span = TPickerSelection::FromCorners(m_startCorner, TPoint{X, Y});
  if (int64_t{span.Right} - span.Left < kLeastSide ||
      int64_t{span.Bottom} - span.Top < kLeastSide) {
    // No real drag: the band goes, and the crosshair follows the mouse again.
    DrawRubberBand(m_startCorner, m_currentCorner);
    m_dragging = false;
    m_tracking = true;
    m_crossPos = TPoint{X, Y};
    DrawCrosshair(m_crossPos);
    return;
  }
  m_endCorner = TPoint{X, Y};
  m_dragging = false;
  done(1);
}

void TfmCopy::Cancel() {
  m_dragging = false;
  m_tracking = false;
  done(0);
}

void TfmCopy::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    Cancel();
    return;
  }
  event->ignore();
}

QString TfmCopy::HintText() {
  return QStringLiteral(
      "Drag over what to capture with the left mouse button. Esc or a right click cancels.");
}

QRect TfmCopy::HintArea() const {
  const QFontMetrics metrics(font());
  const int width = metrics.horizontalAdvance(HintText()) + 2 * kHintPadding;
  const int height = metrics.height() + 2 * kHintPadding;
  const int left = (m_image1->width() - width) / 2;
  const int top = m_hintAtBottom ? m_image1->height() - height - kHintEdge : kHintEdge;
  return QRect(left, top, width, height);
}

void TfmCopy::DrawHint(QPainter& Painter) const {
  const QRect area = HintArea();
  Painter.save();
  Painter.setFont(font());
  Painter.fillRect(area, QColor(0, 0, 0, 200));
  Painter.setPen(Qt::white);
  Painter.drawRect(area.adjusted(0, 0, -1, -1));
  Painter.drawText(area, Qt::AlignCenter, HintText());
  Painter.restore();
}

void TfmCopy::PlaceHint(TPoint At) {
  // The hint stands at the top unless the pointer comes near it there.
  const qreal ratio = m_image1->devicePixelRatioF();
  const QPointF pointer(At.X / ratio, At.Y / ratio);
  const bool wasAtBottom = m_hintAtBottom;
  const QRect before = HintArea();
  m_hintAtBottom = false;
  const QRect top =
      HintArea().adjusted(-kHintClearance, -kHintEdge, kHintClearance, kHintClearance);
  m_hintAtBottom = top.contains(pointer.toPoint());
  if (m_hintAtBottom == wasAtBottom) return;
  m_image1->update(before);
  m_image1->update(HintArea());
}

void TfmCopy::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!WindowSystemGrabsPointer()) return;
  // Every mouse event goes to Image1, also outside it, and the window system
  // sends it every pointer event of the desktop.
  m_image1->grabMouse();
  m_holdTries = 0;
  HoldPointer();
}

void TfmCopy::HoldPointer() {
  if (m_holdsPointer || !isVisible()) return;
  // Only an exposed window is viewable: before, the window system refuses
  // the grab, though Qt may report it done.
  QWindow* window = windowHandle();
  if (window && window->isExposed()) {
    if (window->setMouseGrabEnabled(true)) {
      m_holdsPointer = true;
      return;
    }
    // Exposed and refused: another program holds the pointer for a moment,
    // or the window system has no grabs at all; asked a few times only.
    m_holdTries = std::max(m_holdTries, kHoldTries - kHoldRefusals);
  }
  if (++m_holdTries < kHoldTries) QTimer::singleShot(kHoldRetryMs, this, [this] { HoldPointer(); });
}

void TfmCopy::hideEvent(QHideEvent* event) {
  if (QWidget::mouseGrabber() == m_image1) m_image1->releaseMouse();
  if (m_holdsPointer) {
    if (QWindow* window = windowHandle()) window->setMouseGrabEnabled(false);
    m_holdsPointer = false;
  }
  QDialog::hideEvent(event);
}

void TfmCopy::DrawCrosshair(TPoint At) {
  // Two one-pixel lines across the whole screen, each drawn on its own: the
  // pixel where they cross is inverted twice and keeps its colour.
  InvertSpan(At.X, 0, int64_t{At.X} + 1, m_screenHeight);
  InvertSpan(0, At.Y, m_screenWidth, int64_t{At.Y} + 1);
}

void TfmCopy::DrawRubberBand(TPoint A, TPoint B) {
  // The one-pixel outline of the rectangle with A and B as opposite corners;
  // like the desktop's rectangle drawing it leaves out the right column and
  // the bottom row, and inverts every outline pixel once.
  const int64_t left = std::min(A.X, B.X);
  const int64_t right = std::max(A.X, B.X);
  const int64_t top = std::min(A.Y, B.Y);
  const int64_t bottom = std::max(A.Y, B.Y);
  if (right == left || bottom == top) return;
  InvertSpan(left, top, right, top + 1);
  if (bottom - 1 > top) InvertSpan(left, bottom - 1, right, bottom);
  InvertSpan(left, top + 1, left + 1, bottom - 1);
  if (right - 1 > left) InvertSpan(right - 1, top + 1, right, bottom - 1);
}

void TfmCopy::InvertSpan(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  left = std::clamp<int64_t>(left, 0, m_screenWidth);
  right = std::clamp<int64_t>(right, 0, m_screenWidth);
  top = std::clamp<int64_t>(top, 0, m_screenHeight);
  bottom = std::clamp<int64_t>(bottom, 0, m_screenHeight);
  if (left >= right || top >= bottom) return;
  for (int64_t y = top; y < bottom; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(m_picture.scanLine(static_cast<int>(y)));
    for (int64_t x = left; x < right; ++x) row[x] ^= 0x00FFFFFFu;
  }
  m_image1->update(
      CoveringArea(QRect(static_cast<int>(left), static_cast<int>(top),
                         static_cast<int>(right - left), static_cast<int>(bottom - top)),
                   m_image1->devicePixelRatioF()));
}

}  // namespace brellix
