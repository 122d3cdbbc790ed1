#pragma once

#include <QDialog>
#include <QImage>
#include <cstdint>

#include "platform/Point.h"

namespace brellix {

namespace platform {
class IScreenCapture;
}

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

// The region picker: a borderless window over the primary screen that shows a
// frozen snapshot of it and lets the user drag a rectangle on it. An
// inverting crosshair follows the mouse until the first press; a rubber band
// then follows it until the release (or a second press) that completes the
// selection and ends the modal loop with result 1. Marks are drawn into the
// snapshot by inverting its pixels and erased by drawing them again.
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

  // Mouse handlers in Image1 coordinates; every button works alike.
  void Image1MouseDown(int32_t X, int32_t Y);
  void Image1MouseMove(int32_t X, int32_t Y);
  void Image1MouseUp(int32_t X, int32_t Y);

 protected:
  // The picker has no keyboard handling of its own: Escape does not cancel.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FormCreate(platform::IScreenCapture& Screen);
  void Finish(int32_t X, int32_t Y);
  // Inverting marks; drawing one twice restores the snapshot exactly.
  void DrawCrosshair(TPoint At);
  void DrawRubberBand(TPoint A, TPoint B);
  void InvertSpan(int64_t left, int64_t top, int64_t right, int64_t bottom);

  QWidget* m_image1 = nullptr;
  QImage m_picture;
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
