#pragma once

#include <QDialog>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <cstdint>

#include "image/BitmapData.h"
#include "platform/Point.h"
#include "platform/ScreenCapture.h"

class QPainter;

namespace brellix {

// The rectangle spanned by two corners, whatever the direction of the drag:
// Left/Top the smaller values, Right/Bottom the larger ones.
struct TPickerSelection {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  // The difference of two 32-bit values can exceed 32 bits; it wraps as the
  // 32-bit arithmetic of the capture commands does.
  int32_t Width() const { return static_cast<int32_t>(static_cast<uint32_t>(Right) - Left); }
  int32_t Height() const { return static_cast<int32_t>(static_cast<uint32_t>(Bottom) - Top); }

  static TPickerSelection FromCorners(TPoint A, TPoint B);
};

// Where a widget meets the screen. Widget coordinates are Qt's
// device-independent pixels; the snapshot, CopyScreen, the finders and the
// click are in screen pixels, of which one device pixel shows one.
//
// The screen pixel under a position given in device-independent pixels at
// the device pixel ratio `Ratio`. Positions outside the widget come as they
// are, negative or beyond the screen.
TPoint ScreenPixelAt(QPointF At, qreal Ratio);
// The device-independent rectangle that covers the screen pixels of `Area`.
QRect CoveringArea(const QRect& Area, qreal Ratio);
// Paints the part of `Picture` under the device-independent `Area` of the
// painter's widget, one picture pixel per device pixel, from the widget's
// top-left corner; what lies beyond the picture is black.
void DrawScreenPixels(QPainter& Painter, const QImage& Picture, const QRect& Area, qreal Ratio);

// The picker's snapshot as a screen: a copy through it reads the frozen
// screen the user chose from, with CopyScreen's rules. Unread (the live
// screen could not be copied) it fails every copy as the live screen did.
class TFrozenScreen : public platform::IScreenCapture {
 public:
  int32_t ScreenWidth() const override { return m_width; }
  int32_t ScreenHeight() const override { return m_height; }
  platform::CaptureResult Capture(int32_t left, int32_t top, int32_t width, int32_t height,
                                  uint8_t* bits, int32_t lineBytes) override;

  // Copies the whole of `Screen`; false when it could not be read.
  bool Freeze(platform::IScreenCapture& Screen, int32_t width, int32_t height);
  const TBDBitmapData& Pixels() const { return m_pixels; }
  // True when the screen was read.
  bool Read() const { return m_read; }
  // True when both were read, have one size and every channel of every
  // pixel differs by at most `Tolerance` levels (0: every pixel alike).
  bool SamePixels(const TFrozenScreen& Other, int Tolerance = 0) const;

 private:
  TBDBitmapData m_pixels;
  int32_t m_width = 0;
  int32_t m_height = 0;
  bool m_read = false;
};

// The region picker: a borderless window over the primary screen that shows a
// frozen snapshot of it and lets the user drag a rectangle on it. An
// inverting crosshair follows the mouse until the first press; a rubber band
// then follows it until the release (or a second press) that completes the
// selection and ends the modal loop with result 1. Escape or a right-button
// press cancels (result 0); a press and release that span less than 2 x 2
// screen pixels select nothing and the crosshair follows the mouse again. One
// line on the shown image, never in the snapshot, says how to use it. Marks
// are drawn into a
// copy of the snapshot by inverting its pixels and erased by drawing them
// again; the snapshot itself stays clean for Capture Picture. While shown,
// the picker holds the pointer: no press, move or release reaches another
// window, on any monitor. Everything is in screen pixels, one shown per
// device pixel, whatever Qt's device pixel ratio.
class TfmCopy : public QDialog {
  Q_OBJECT
 public:
  // Takes the snapshot of the whole primary screen through `Screen`.
  explicit TfmCopy(platform::IScreenCapture& Screen, QWidget* parent = nullptr);
  ~TfmCopy() override;

  bool Dragging() const { return m_dragging; }
  bool Tracking() const { return m_tracking; }
  TPoint CrossPos() const { return m_crossPos; }
  TPoint CurrentCorner() const { return m_currentCorner; }
  TPoint StartCorner() const { return m_startCorner; }
  TPoint EndCorner() const { return m_endCorner; }
  // 1 once a selection was completed; anything else when closed otherwise.
  int ModalResult() const { return result(); }
  // The rectangle spanned by StartCorner and EndCorner.
  TPickerSelection Selection() const {
    return TPickerSelection::FromCorners(m_startCorner, m_endCorner);
  }

  // The child that shows the snapshot and receives the mouse.
  QWidget* Image1() const { return m_image1; }
  // The snapshot with the marks currently drawn into it.
  const QImage& Picture() const { return m_picture; }
  // The snapshot as the user saw it, without the marks.
  TFrozenScreen& Snapshot() { return m_snapshot; }

  // Mouse handlers in screen pixels; the left and middle buttons work alike
  // (the right button cancels before these are reached).
  void Image1MouseDown(int32_t X, int32_t Y);
  void Image1MouseMove(int32_t X, int32_t Y);
  void Image1MouseUp(int32_t X, int32_t Y);
  // Ends the modal loop without a selection (result 0).
  void Cancel();

  // The line that says how to use the picker, and where on Image1 it stands
  // now (device-independent pixels): at the top, or at the bottom while the
  // pointer is near the top.
  static QString HintText();
  QRect HintArea() const;
  // Paints the hint over what Image1 shows.
  void DrawHint(QPainter& Painter) const;

 protected:
  // Escape cancels; every other key does nothing.
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // Grabs the pointer; the window system refuses while the window is not
  // yet mapped, so it is asked again for a while.
  void HoldPointer();
  void FormCreate(platform::IScreenCapture& Screen);
  void Finish(int32_t X, int32_t Y);
  // Moves the hint away from the pointer at `At` when it would cover it.
  void PlaceHint(TPoint At);
  // Inverting marks; drawing one twice restores the snapshot exactly.
  void DrawCrosshair(TPoint At);
  void DrawRubberBand(TPoint A, TPoint B);
  void InvertSpan(int64_t left, int64_t top, int64_t right, int64_t bottom);

  QWidget* m_image1 = nullptr;
  TFrozenScreen m_snapshot;
  QImage m_picture;
  bool m_holdsPointer = false;
  bool m_hintAtBottom = false;
  int m_holdTries = 0;
  int32_t m_screenWidth = 0;
  int32_t m_screenHeight = 0;

  bool m_dragging = false;
  bool m_tracking = false;
  TPoint m_crossPos{0, 0};
  TPoint m_currentCorner{0, 0};
  TPoint m_startCorner{0, 0};
  TPoint m_endCorner{0, 0};
};

}  // namespace brellix
