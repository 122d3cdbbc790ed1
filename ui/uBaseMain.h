#pragma once

#include <QMainWindow>
#include <QSystemTrayIcon>
#include <exception>

class QAction;
class QIcon;
class QMenuBar;

namespace brellix {

// The base level of the main window: the menu with "About" and "Help", the
// tray icon, hiding instead of minimising (where a tray exists), the caption
// set at creation, the application-wide error handler and the walk that
// locks the radio buttons during a run. The window's controls sit in its
// client area (the central widget), below the menu.
class TBaseForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TBaseForm(QWidget* parent = nullptr);
  ~TBaseForm() override;

  // The program's icon: window, application and tray use this one picture.
  static QIcon ProgramIcon();

  // Adds the tray icon, sets the caption and makes IgnoreException the
  // application's handler of errors that escape an event handler.
  void FormCreate(QObject* Sender);
  // Removes the tray icon.
  void FormClose(QObject* Sender);

  // The tray icon: a click shows a hidden window and hides a shown one.
  // Qt reports a double click as a click and then a double click, so a
  // double click toggles twice. Other buttons do nothing; there is no menu.
  void WMTrayIcon(QSystemTrayIcon::ActivationReason Reason);
  // Null before creation and after the close.
  QSystemTrayIcon* TrayIcon() const { return m_trayIcon; }

  // Enables (Lock false) or disables (Lock true) every radio button below
  // Control, walking into every other widget.
  static void LockRadioButtons(QWidget* Control, bool Lock);
  // The application's error handler: drops the error, shows nothing.
  void IgnoreException(QObject* Sender, const std::exception* E);

  // "About": a new About box, modal to this window only; returns at once.
  void m1Click(QObject* Sender);
  // "Help": the help page installed with the program, in the desktop's web
  // browser; a message box says so when the desktop cannot open it.
  void m2Click(QObject* Sender);

  QWidget* ClientArea() const { return m_client; }

  QMenuBar* MainMenu;
  QAction* m1;
  QAction* m2;

 protected:
  // Minimising hides the window instead, in its normal state, when a tray
  // icon can bring it back; without a system tray it stays minimised.
  void changeEvent(QEvent* event) override;

 private:
  QWidget* m_client;
  QSystemTrayIcon* m_trayIcon = nullptr;
};

}  // namespace brellix
