#pragma once

#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/ClickForm.h"
#include "ui/uBaseMain.h"

class QMenu;
class QPushButton;

namespace brellix {

class TBaseCtrl;
class TDefinitionFiles;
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

  // The idle caption carries the name of the definition's file, when it
  // has one; the captions of a run stay as they are.
  void SetCaption(const QString& caption) override;
  // Keeps the tray tip on the run's state: how long the picture has gone
  // unseen.
  void PictureSearched(bool found) override;
  // Every shown window of the program: a run never clicks there. False on a
  // desktop where their places are unknown; the tray tip then says why the
  // run does not click.
  bool OwnWindowAreas(std::vector<TArea>& Areas) override;

  // Shows the window, out of the task bar when minimised, in front: the tray
  // menu's Show and a later start's --show.
  void ShowWindow();
  // Whether a start is taken now: never while the region picker is open.
  bool StartAllowed() const;
  // Runs `action` now, or once the region picker has closed when it is open.
  void AfterPicker(std::function<void()> action);

  // The tray icon's menu: Show, Start, Stop, Quit. Null before creation.
  QMenu* TrayMenu() const { return m_trayMenu; }
  // The tray tip for the state now.
  QString TrayTip() const;
  // The tray tip's texts: idle; running with the clicks so far; and, once a
  // running search has not seen the picture for kUnseenTipSeconds or more,
  // for how long.
  static QString IdleTip();
  static QString RunningTip(int32_t Clicks, int64_t UnseenSeconds);
  static constexpr int64_t kUnseenTipSeconds = 5;
  // Sets the last caption again, after the file's name changed.
  void RefreshCaption();
  // Closes without asking about unsaved changes (a quit from outside).
  void CloseWithoutAsking();

  TfrmDefine* frmDefine;
  QPushButton* btnExit;
  QPushButton* btnStart;
  QPushButton* btnStop;
  // The one click controller; null before SetUpMainForm and after the close.
  TBaseCtrl* MouseCtrl = nullptr;
  // The File menu and the definition's file.
  TDefinitionFiles* Files = nullptr;

  uint32_t StartHotKeyCode = 0;
  uint32_t StopHotKeyCode = 0;
  int32_t StartHotKeyId = 0;
  int32_t StopHotKeyId = 0;

  // The window's captions.
  static QString IdleCaption();
  static QString RunningCaption();
  // What START says when no picture has been captured.
  static QString NoPictureMessage();

 signals:
  // The window has closed for good: the program ends.
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void StartFailed(QWidget* focus, const QString& message);
  void CreateTrayMenu();
  void UpdateTrayTip();
  void RunAfterPicker();

  platform::IScreenCapture& m_screen;
  platform::IPointer& m_pointer;
  platform::THotKeyService& m_hotKeys;
  bool m_closed = false;
  QMenu* m_trayMenu = nullptr;
  // Since the run began, or since its last search that saw the picture.
  QElapsedTimer m_lastSeen;
  std::vector<std::function<void()>> m_afterPicker;
  // A tick found a window of the program shown whose place is unknown.
  bool m_ownPlaceUnknown = false;
  bool m_askBeforeClose = true;
  QString m_caption;
};

}  // namespace brellix
