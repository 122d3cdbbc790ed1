#pragma once

#include <QApplication>
#include <exception>
#include <functional>

namespace brellix {

// The application object. Every event passes through notify(), which catches
// whatever an event handler, a button's command, a menu command or a timer
// tick throws and hands it to the OnException handler (dropping it when none
// is set): an error ends the handler it happened in, never the program.
class TApplication : public QApplication {
  Q_OBJECT
 public:
  // Called with the receiver of the event and the error; `error` is null for
  // an exception that is not a std::exception.
  using ExceptionHandler = std::function<void(QObject* Sender, const std::exception* E)>;

  TApplication(int& argc, char** argv);

  // The running TApplication, or null when the application object is another.
  static TApplication* Instance();

  void SetOnException(ExceptionHandler handler) { m_onException = std::move(handler); }
  const ExceptionHandler& OnException() const { return m_onException; }

  bool notify(QObject* receiver, QEvent* event) override;

  // Runs `action`, handing anything it throws to the OnException handler of
  // the running TApplication. For calls that do not come through notify()
  // (a native event such as a global hot key).
  static void Guarded(QObject* Sender, const std::function<void()>& action);

 private:
  void HandleException(QObject* Sender, const std::exception* E);

  ExceptionHandler m_onException;
};

}  // namespace brellix
