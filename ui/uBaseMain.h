#pragma once

#include <QMainWindow>
#include <exception>

class QAction;
class QIcon;
class QMenuBar;

namespace brellix {

// The base level of the main window: the menu with "About" and "Help", the
// caption set at creation, the application-wide error handler and the walk
// that locks the radio buttons during a run. The window's controls sit in
// its client area (the central widget), below the menu.
class TBaseForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TBaseForm(QWidget* parent = nullptr);
  ~TBaseForm() override;

  // The program's icon: window, application and tray use this one picture.
  static QIcon ProgramIcon();

  // Sets the caption and makes IgnoreException the application's handler of
  // errors that escape an event handler.
  void FormCreate(QObject* Sender);
  void FormClose(QObject* Sender);

  // Enables (Lock false) or disables (Lock true) every radio button below
  // Control, walking into every other widget.
  static void LockRadioButtons(QWidget* Control, bool Lock);
  // The application's error handler: drops the error, shows nothing.
  void IgnoreException(QObject* Sender, const std::exception* E);

  void m1Click(QObject* Sender);
  void m2Click(QObject* Sender);

  QWidget* ClientArea() const { return m_client; }

  QMenuBar* MainMenu;
  QAction* m1;
  QAction* m2;

 private:
  QWidget* m_client;
};

}  // namespace brellix
