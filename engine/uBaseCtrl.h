#pragma once

#include <QObject>
#include <QTime>
#include <functional>

#include "engine/uObject.h"

class QTimer;

namespace brellix {

class IClickForm;
namespace platform {
class IScreenCapture;
class IPointer;
}  // namespace platform

// Carries out a click run: a wait phase ticking every 1000 ms until the start
// condition holds, then a click phase at the click interval that finds the
// point, moves the cursor, sends the button events and counts.
class TBaseCtrl : public QObject, public TMouseObj {
  Q_OBJECT
 public:
  // Lets pending events be handled inside a tick; QCoreApplication::processEvents
  // by default.
  using PumpFunction = std::function<void()>;
  // The current time of day; QTime::currentTime by default.
  using ClockFunction = std::function<QTime()>;

  TBaseCtrl(platform::IScreenCapture& screen, platform::IPointer& pointer,
            QObject* parent = nullptr);
  ~TBaseCtrl() override;

  void Start(IClickForm* Form);
  void Stop();
  void WaitTimer();
  void ClickTimer();
  void RandomizeInterval();

  int32_t Count() const { return m_count; }
  bool Running() const { return m_running; }
  IClickForm* Form() const { return m_form; }
  QTimer* Timer() const { return m_timer; }
  // True while one of this controller's ticks is in progress.
  bool InTick() const { return m_tickDepth > 0; }

  void SetPump(PumpFunction pump) { m_pump = std::move(pump); }
  void SetClock(ClockFunction clock) { m_clock = std::move(clock); }

 signals:
  // Emitted when a tick has ended; lets an owner that was asked to close
  // during a tick free the controller afterwards.
  void TickFinished();

 private:
  platform::IScreenCapture& m_screen;
  platform::IPointer& m_pointer;
  IClickForm* m_form = nullptr;
  QTimer* m_timer = nullptr;
  int32_t m_count = 0;
  bool m_running = false;
  int m_tickDepth = 0;
  PumpFunction m_pump;
  ClockFunction m_clock;
};

}  // namespace brellix
