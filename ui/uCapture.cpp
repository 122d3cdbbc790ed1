// The panel's two capture commands and the wait for a settled screen that
// comes before the region picker.
#include "ui/uCapture.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <utility>

#include "image/BitmapData.h"
#include "image/BitmapDataQt.h"
#include "ui/uFRMDefine.h"

namespace brellix {

namespace {

// The wait between hiding the main window and the first grab: long enough
// for the desktop to repaint what the hidden window covered.
constexpr unsigned long kDesktopSettleMs = 200;
// The picker's bound on a screen side.
constexpr int32_t kMaxScreenSide = 32767;

// Shows the owner window again when a capture command ends, however it ends,
// unless the program is ending.
class TShowAgain {
 public:
  TShowAgain(QWidget* window, const bool& stayHidden)
      : m_window(window), m_stayHidden(stayHidden) {}
  ~TShowAgain() {
    if (m_stayHidden) return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
  }
  TShowAgain(const TShowAgain&) = delete;
  TShowAgain& operator=(const TShowAgain&) = delete;

 private:
  QWidget* m_window;
  const bool& m_stayHidden;
};

// Lets the window system carry out a hide and the desktop repaint.
void LetDesktopSettle(unsigned long ms) {
  QGuiApplication::sync();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  QThread::msleep(ms);
}

}  // namespace

bool HoldableScreen(int32_t Width, int32_t Height) {
  return Width > 0 && Height > 0 && Width <= kMaxScreenSide && Height <= kMaxScreenSide;
}

std::unique_ptr<TFrozenScreen> FreezeSettled(platform::IScreenCapture& Screen,
                                             const TFrozenScreen& Shown,
                                             const std::function<void()>& Pause) {
  const int32_t width = Screen.ScreenWidth();
  const int32_t height = Screen.ScreenHeight();
  auto current = std::make_unique<TFrozenScreen>();
  if (!HoldableScreen(width, height) || !current->Freeze(Screen, width, height)) return current;
  // Until the screen no longer shows what it showed with the window.
  for (int grab = 1; grab < kHiddenGrabs && current->SamePixels(Shown, kDitherLevels); ++grab) {
    Pause();
    if (!current->Freeze(Screen, width, height)) return current;
  }
  // Until two grabs in a row agree.
  auto next = std::make_unique<TFrozenScreen>();
  for (int grab = 1; grab < kSteadyGrabs; ++grab) {
    Pause();
    if (!next->Freeze(Screen, width, height)) break;  // the last good frame serves
    if (next->SamePixels(*current)) break;
    std::swap(current, next);
  }
  return current;
}

// ---- TfrmDefine's capture commands -----------------------------------------

std::unique_ptr<TfmCopy> TfrmDefine::PickRectangle() {
  // Open for the command's whole length, the waits before the picker
  // included (events are handled meanwhile), and closed however it ends.
  struct OpenScope {
    TfrmDefine* frame;
    ~OpenScope() {
      frame->m_picker = nullptr;
      frame->m_pickerOpen = false;
      emit frame->PickerClosed();
    }
  };
  m_pickerOpen = true;
  const OpenScope open{this};
  std::unique_ptr<TFrozenScreen> settled;
  {
    // The screen with the main window on it: the hide has reached the screen
    // once a grab differs from this.
    TFrozenScreen shown;
    const int32_t width = m_screen.ScreenWidth();
    const int32_t height = m_screen.ScreenHeight();
    if (HoldableScreen(width, height)) shown.Freeze(m_screen, width, height);
    window()->hide();
    LetDesktopSettle(kDesktopSettleMs);
    if (m_stayHidden) return nullptr;
    settled = FreezeSettled(m_screen, shown, [this] {
      if (!m_stayHidden) LetDesktopSettle(kGrabPauseMs);
    });
  }
  if (m_stayHidden) return nullptr;

  auto picker = std::make_unique<TfmCopy>(*settled);
  settled.reset();
  // The picker closes while the main window is hidden: that must not count
  // as the program's last window closing.
  picker->setAttribute(Qt::WA_QuitOnClose, false);
  m_picker = picker.get();
  picker->exec();
  if (picker->ModalResult() != 1 || m_stayHidden) return nullptr;
  return picker;
}

QString TfrmDefine::CaptureFailedMessage() {
  return QStringLiteral(
      "Capture Picture: the screen could not be read, so nothing was captured. The picture "
      "stays as it was.");
}

void TfrmDefine::btnBMPClick(QObject*) {
  {
    TShowAgain showAgain(window(), m_stayHidden);
    const std::unique_ptr<TfmCopy> picker = PickRectangle();
    if (!picker) return;
    // The picture is what the user saw and chose: the rectangle of the frozen
    // snapshot, not the live screen, where the pointer still rests on it and
    // may have changed how it looks.
    const TPickerSelection selection = picker->Selection();
    TBDBitmapData buffer;
    if (buffer.CopyScreen(&picker->Snapshot(), selection.Left, selection.Top, selection.Width(),
                          selection.Height()) &&
        buffer.HasPixels()) {
      SaveToBitmap(buffer, &ImageBMP->Bitmap());
      ImageBMP->BitmapChanged();
      return;
    }
  }
  // Said once the main window is back; the old picture stays.
  if (m_stayHidden) return;
  QMessageBox::warning(window(), QStringLiteral("Brellix"), CaptureFailedMessage());
}

void TfrmDefine::Button1Click(QObject*) {
  TShowAgain showAgain(window(), m_stayHidden);
  const std::unique_ptr<TfmCopy> picker = PickRectangle();
  if (!picker) return;
  const TPickerSelection selection = picker->Selection();
  WriteScopeEdge(edColorT, selection.Top);
  WriteScopeEdge(edColorB, selection.Bottom);
  WriteScopeEdge(edColorL, selection.Left);
  WriteScopeEdge(edColorR, selection.Right);
  // A captured scope is meant to be searched.
  rbPart->setChecked(true);
}

void TfrmDefine::CancelPicker() {
  if (!m_pickerOpen) return;
  m_stayHidden = true;
  if (!m_picker.isNull()) m_picker->reject();
}

}  // namespace brellix
