#pragma once

#include <QObject>
#include <QTime>
#include <atomic>
#include <functional>
#include <memory>

#include "engine/SearchAreas.h"
#include "engine/SearchThread.h"
#include "engine/uFunction.h"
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
//
// A click tick grabs the screen on the user-interface thread (the screen
// service lives there) and searches the grab on the controller's search
// thread, one thread kept for the controller's whole life, while
// the tick goes on pumping: STOP, the hot keys, the tray and EXIT are handled
// at once however long the search takes. A stop or a new start during the
// search tells it to give up and ends the tick without a click; the next
// search begins only after the one before has ended.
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
  // Runs the search of a click tick on the search thread; TPointFinder::Search
  // by default. It ends soon after TBDSearchStop::Requested() turns true.
  using SearchFunction = std::function<void(TPointFinder& finder)>;
  // Waits this many milliseconds; a sleep of the thread by default.
  using SleepFunction = std::function<void(int32_t ms)>;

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
  void SetSearch(SearchFunction search) { m_search = std::move(search); }
  void SetSleep(SleepFunction sleep) { m_sleep = std::move(sleep); }
  // Lets pending events be handled while a search runs; by default the event
  // loop sleeps until an event comes (the search's end is one).
  void SetSearchPump(PumpFunction pump) { m_searchPump = std::move(pump); }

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
  // The same with the search pump.
  bool PumpDuringSearch(const TickScope& tick);
  // Searches the finder's grab on the search thread and pumps until it has
  // ended; false when the tick must end now (as Pump), the search told to stop.
  bool RunSearch(const TickScope& tick);
  // Tells a search still running to stop and waits for it: it ends within a
  // row of positions.
  void EndSearch();
  // The first match in `area` that overlaps none of m_ownAreas: a search of
  // each area that SearchAreasAvoiding gives, the smallest (y, x) winning.
  // False when the tick must end now (as RunSearch).
  bool SearchAvoiding(const TickScope& tick, const TBDBitmapData* picture, const TArea& area,
                      TPoint& point);
  bool StartConditionHolds();
  bool SendButtonEvents();
  // The timer as the run sees it: enabled or not, and an interval in ms. An
  // interval of 0 becomes the timer's shortest period (1 ms); setting the
  // interval it already has leaves a running timer's rhythm alone.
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
  SleepFunction m_sleep;
  SearchFunction m_search;
  PumpFunction m_searchPump;
  TPointFinder m_finder;
  std::vector<TArea> m_ownAreas;
  std::atomic<bool> m_searchStop{false};
  std::atomic<bool> m_searchDone{false};
  // Declared after what the searches read, so that it ends first; its end
  // waits for a search still running.
  TSearchThread m_searcher;
  Phase m_phase = Phase::Wait;
  bool m_timerEnabled = false;
  int m_timerInterval = 0;
  // Bumped by Start and Stop: a tick that sees it change while it pumps ends.
  uint64_t m_run = 0;
  bool m_startTimeWarned = false;
};

}  // namespace brellix
