#pragma once

#include <QString>
#include <cstdint>

#include "engine/ClickForm.h"
#include "ui/uBaseMain.h"

class QPushButton;

namespace brellix {

class TBaseCtrl;
class TfrmDefine;
namespace platform {
class IPointer;
class IScreenCapture;
class THotKeyService;
}  // namespace platform

// The main window's working level: the definition panel, START, STOP and
// EXIT, the click controller that a run uses and the two global hot keys.
class TMForm : public TBaseForm, public IClickForm {
  Q_OBJECT
 public:
  // The desktop services stay the caller's; they must outlive the window.
  TMForm(platform::IScreenCapture& Screen, platform::IPointer& Pointer,
         platform::THotKeyService& HotKeys, QWidget* parent = nullptr);
  ~TMForm() override;

  // TBaseForm's creation steps, then SetUpMainForm.
  void FormCreate(QObject* Sender);
  // Unregisters the hot keys, frees the controller, then TBaseForm's steps.
  void FormClose(QObject* Sender);

  // Creates the controller, sets the buttons, registers the hot keys and
  // binds START.
  void SetUpMainForm();
  // START: checks every panel field, hides the window, locks the panel,
  // copies the panel into the controller and starts a run. A field that does
  // not convert leaves the controller as it was, the window shown and idle,
  // and that field focused, with a message saying what it accepts; so does
  // a panel without a captured picture, with Capture Picture focused.
  void StartClicking();
  // STOP: stops the controller and brings the window back, idle.
  void btnStopClick(QObject* Sender) override;
  void btnExitClick(QObject* Sender);
  // Registers both hot keys anew after a change of either hot-key box.
  void frmDefinecbHKStartChange(QObject* Sender);
  void RegisterHotKeys();
  // A hot key pressed: the start key while no click phase runs starts, the
  // stop key stops; Ctrl alone is the only modifier that counts.
  void WMHotKey(uint32_t Modifiers, uint32_t Key);

  void SetCaption(const QString& caption) override;
  // A run ended by a lost desktop: a message box (not modal, so that the
  // tick that ended the run returns at once) says what was lost.
  void DesktopLost(const QString& What) override;
  // The text of that message.
  static QString DesktopLostMessage(const QString& What);

  TfrmDefine* frmDefine;
  QPushButton* btnExit;
  QPushButton* btnStart;
  QPushButton* btnStop;
  // The one click controller; null before SetUpMainForm and after the close.
  TBaseCtrl* MouseCtrl = nullptr;

  uint32_t StartHotKeyCode = 0;
  uint32_t StopHotKeyCode = 0;
  int32_t StartHotKeyId = 0;
  int32_t StopHotKeyId = 0;

  // The window's captions.
  static QString IdleCaption();
  static QString RunningCaption();
  // What START says when no picture has been captured.
  static QString NoPictureMessage();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void StartFailed(QWidget* focus, const QString& message);

  platform::IScreenCapture& m_screen;
  platform::IPointer& m_pointer;
  platform::THotKeyService& m_hotKeys;
  bool m_closed = false;
};

}  // namespace brellix
