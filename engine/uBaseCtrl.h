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
  // Draws an integer from 0 to bound - 1; by default a generator reseeded from
  // the high-resolution clock before every draw.
  using RandomFunction = std::function<int32_t(int32_t bound)>;

  TBaseCtrl(platform::IScreenCapture& screen, platform::IPointer& pointer,
            QObject* parent = nullptr);
  ~TBaseCtrl() override;

  // Begins a run for Form (may be null): the wait phase, ticking every 1000 ms.
  void Start(IClickForm* Form);
  // Ends the run; Count keeps the clicks of the run. A tick in progress ends
  // at its next pumping point without clicking.
  void Stop();
  // The timer's handlers in the wait and the click phase. Each runs one tick;
  // a call made while a tick of this controller is in progress does nothing.
  void WaitTimer();
  void ClickTimer();
  // Sets the click interval to RandomMinMs plus r/100 of the range, r drawn
  // from 0..99, rounded half to even.
  void RandomizeInterval();

  int32_t Count() const { return m_count; }
  bool Running() const { return m_running; }
  IClickForm* Form() const { return m_form; }
  QTimer* Timer() const { return m_timer; }
  // True while one of this controller's ticks is in progress. An owner that
  // wants to free the controller then waits for TickFinished (deleteLater).
  bool InTick() const { return m_tickDepth > 0; }

  // An empty function restores the default.
  void SetPump(PumpFunction pump) { m_pump = std::move(pump); }
  void SetClock(ClockFunction clock) { m_clock = std::move(clock); }
  void SetRandom(RandomFunction random) { m_random = std::move(random); }

 signals:
  // Emitted when a tick has ended; lets an owner that was asked to close
  // during a tick free the controller afterwards.
  void TickFinished();

 private:
  enum class Phase { Wait, Click };
  class TickScope;

  void OnTimeout();
  // Runs the pump; false when the tick must end now: the controller was freed,
  // or the run was stopped or started anew meanwhile.
  bool Pump(const TickScope& tick);
  bool StartConditionHolds();
  void SendButtonEvents();
  // The timer as the run sees it: enabled or not, and an interval in ms. An
  // interval of 0 keeps the timer from running at all; setting the interval
  // it already has leaves a running timer's rhythm alone.
  void SetTimerEnabled(bool enabled);
  void SetTimerInterval(int64_t ms);

  platform::IScreenCapture& m_screen;
  platform::IPointer& m_pointer;
  IClickForm* m_form = nullptr;
  QTimer* m_timer = nullptr;
  int32_t m_count = 0;
  bool m_running = false;
  int m_tickDepth = 0;
  PumpFunction m_pump;
  ClockFunction m_clock;
  RandomFunction m_random;
  Phase m_phase = Phase::Wait;
  bool m_timerEnabled = false;
  int m_timerInterval = 0;
  // Bumped by Start and Stop: a tick that sees it change while it pumps ends.
  uint64_t m_run = 0;
  bool m_startTimeWarned = false;
};

}  // namespace brellix
