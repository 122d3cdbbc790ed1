#include "ui/uCopy.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "image/BitmapData.h"
#include "image/BitmapDataQt.h"
#include "platform/ScreenCapture.h"

namespace brellix {

namespace {

// Larger screens than this are not shown: the snapshot's memory is sized
// from what the screen service reports, so that is bounded first.
constexpr int32_t kMaxScreenSide = 32767;

// Image1: shows the picker's picture unscaled from its top-left corner and
// hands every mouse press, move and release to the picker, whatever button.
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
    const QRect area = event->rect();
    painter.fillRect(area, Qt::black);
    painter.drawImage(area.topLeft(), m_form->Picture(), area);
  }
  void mousePressEvent(QMouseEvent* event) override {
    const QPoint at = Position(event);
    m_form->Image1MouseDown(at.x(), at.y());
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    const QPoint at = Position(event);
    m_form->Image1MouseMove(at.x(), at.y());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    const QPoint at = Position(event);
    m_form->Image1MouseUp(at.x(), at.y());
  }

 private:
  // Whole pixels; a position outside the picker (a drag that left it) comes
  // as it is, negative or beyond the screen.
  static QPoint Position(const QMouseEvent* event) {
    const QPointF at = event->position();
    return QPoint(static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y())));
  }

  TfmCopy* m_form;
};

}  // namespace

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
    TBDBitmapData grab;
    TBitmap bitmap;
    if (grab.CopyScreen(&Screen, 0, 0, width, height) && SaveToBitmap(grab, &bitmap) &&
        bitmap.image.width() == width && bitmap.image.height() == height) {
      // One 32-bit word per pixel, so that a mark inverts a pixel in one step.
      m_picture = bitmap.image.convertToFormat(QImage::Format_RGB32);
    }
    if (m_picture.isNull()) {
      // An unreadable screen shows black; the selection still works.
      m_picture = QImage(width, height, QImage::Format_RGB32);
      if (!m_picture.isNull()) m_picture.fill(Qt::black);
    }
    if (!m_picture.isNull()) {
      m_screenWidth = width;
      m_screenHeight = height;
    }
  }

  // Over the whole primary screen, above its panels and docks, so that
  // Image1 coordinates are screen coordinates.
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
  m_endCorner = TPoint{X, Y};
  m_dragging = false;
  done(1);
}

void TfmCopy::keyPressEvent(QKeyEvent* event) {
  event->ignore();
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
  m_image1->update(QRect(static_cast<int>(left), static_cast<int>(top),
                         static_cast<int>(right - left), static_cast<int>(bottom - top)));
}

}  // namespace brellix
