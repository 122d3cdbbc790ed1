#pragma once

#include <QObject>

namespace brellix {

// Turns the requests to end the program that come from outside its windows
// into an event of its event loop: SIGTERM and SIGINT on Unix (through a
// pipe written by the signal handler, so nothing unsafe runs in the
// handler), the console's Ctrl+C, Ctrl+Break and close on Windows. The event
// reaches the program also inside a nested event loop (the region picker, a
// message box) and inside the pumping of a click tick.
class TQuitSignals : public QObject {
  Q_OBJECT
 public:
  explicit TQuitSignals(QObject* parent = nullptr);
  ~TQuitSignals() override;

  // False when the requests cannot be caught; the program runs on, ending as
  // the system ends it.
  bool Install();

 signals:
  void QuitRequested();
};

}  // namespace brellix
