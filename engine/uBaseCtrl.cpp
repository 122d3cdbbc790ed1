#include "engine/uBaseCtrl.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <thread>

#include "engine/ClickForm.h"
#include "engine/uFunction.h"
#include "engine/uMouseClick.h"
#include "platform/KeptGrabGuard.h"
#include "platform/Pointer.h"
#include "platform/ScreenCapture.h"

namespace brellix {

using platform::MouseEventFlag;

namespace {

constexpr int kWaitIntervalMs = 1000;
// How long the pointer stays on the click point before it is taken back.
constexpr int kReturnAfterClickMs = 50;
// What an interval of 0 (fixed, or drawn from a lower bound of 0) becomes:
// the shortest real period of the timer. Qt's interval of 0 would fire on
// every pass of the event loop instead, so a run ticks every millisecond.
constexpr int kShortestIntervalMs = 1;
constexpr const char* kCountCaption = "Brellix 2.2   times:";
// Longest start time text quoted in the warning.
constexpr qsizetype kQuotedTextMax = 64;

// The default draw: a generator reseeded from the high-resolution clock before
// every draw, then one uniformly distributed integer below `bound`.
int32_t DrawReseeded(int32_t bound) {
  const auto ticks =
      static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
  std::seed_seq seed{static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)};
  std::mt19937 generator(seed);
  return std::uniform_int_distribution<int32_t>(0, bound - 1)(generator);
}

// The nearest integer, a value exactly halfway going to the even neighbour,
// whatever the floating-point rounding mode is.
double RoundHalfEven(double value) {
  const double lower = std::floor(value);
  const double fraction = value - lower;
  if (fraction < 0.5) return lower;
  if (fraction > 0.5) return lower + 1.0;
  return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

// A time text read as a time of day: the user's locale formats first, then
// hours and minutes with or without seconds.
std::optional<QTime> ReadTimeOfDay(const std::string& text) {
  const QString trimmed = QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const QLocale locale = QLocale::system();
  for (const QLocale::FormatType format : {QLocale::ShortFormat, QLocale::LongFormat}) {
    const QTime time = locale.toTime(trimmed, format);
    if (time.isValid()) return time;
  }
  for (const char* format : {"h:mm:ss", "h:mm", "h:mm:ss.zzz"}) {
    const QTime time = QTime::fromString(trimmed, QLatin1String(format));
    if (time.isValid()) return time;
  }
  return std::nullopt;
}

}  // namespace

// Marks one tick in progress for its whole length and reports its end. It
// survives the controller being freed during the tick: the guarded pointer
// then reads null and nothing of the controller is touched.
class TBaseCtrl::TickScope {
 public:
  explicit TickScope(TBaseCtrl* ctrl) : m_ctrl(ctrl), m_run(ctrl->m_run) { ++ctrl->m_tickDepth; }
  ~TickScope() {
    if (m_ctrl.isNull()) return;
    if (--m_ctrl->m_tickDepth == 0) emit m_ctrl->TickFinished();
  }
  TickScope(const TickScope&) = delete;
  TickScope& operator=(const TickScope&) = delete;

  // The controller still exists and runs the run the tick began in.
  bool Current() const { return !m_ctrl.isNull() && m_ctrl->m_run == m_run; }
  bool Alive() const { return !m_ctrl.isNull(); }

 private:
  QPointer<TBaseCtrl> m_ctrl;
  uint64_t m_run;
};

TBaseCtrl::TBaseCtrl(platform::IScreenCapture& screen, platform::IPointer& pointer, QObject* parent)
    : QObject(parent), m_screen(screen), m_pointer(pointer) {}

TBaseCtrl::~TBaseCtrl() {
  // A search still running reads the finder: it is told to stop and ends
  // within a row of positions.
  EndSearch();
  if (!m_timer) return;
  m_timer->stop();
  m_timer->disconnect(this);
  if (InTick()) {
    // Freed from inside one of its own ticks: the timer's tick may be on the
    // stack, so it goes once the event loop is back.
    m_timer->setParent(nullptr);
    m_timer->deleteLater();
  } else {
    delete m_timer;
  }
  m_timer = nullptr;
}

void TBaseCtrl::Start(IClickForm* Form) {
  ++m_run;  // a tick in progress belongs to the previous run now
  m_searchStop = true;
  m_form = Form;
  if (!m_timer) {
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(m_timerInterval);
    connect(m_timer, &QTimer::timeout, this, &TBaseCtrl::OnTimeout);
  }
  SetTimerEnabled(false);
  SetTimerInterval(kWaitIntervalMs);
  m_phase = Phase::Wait;
  m_count = 0;
  m_startTimeWarned = false;
  SetTimerEnabled(true);
}

void TBaseCtrl::Stop() {
  ++m_run;  // a tick in progress ends at its next pumping point
  m_searchStop = true;
  SetTimerEnabled(false);
  m_running = false;
}

void TBaseCtrl::OnTimeout() {
  try {
    if (m_phase == Phase::Wait) {
      WaitTimer();
    } else {
      ClickTimer();
    }
  } catch (...) {
    // An error ends the tick where it arose; the timer keeps running and the
    // next tick comes as usual. Nothing may leave a slot.
  }
}

bool TBaseCtrl::Pump(const TickScope& tick) {
  // A copy: the pump may free this controller, and with it m_pump.
  const PumpFunction pump = m_pump;
  if (pump) {
    pump();
  } else {
    QCoreApplication::processEvents();
  }
  return tick.Current();
}

bool TBaseCtrl::PumpDuringSearch(const TickScope& tick) {
  const PumpFunction pump = m_searchPump;
  if (pump) {
    pump();
  } else {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return tick.Current();
}

bool TBaseCtrl::RunSearch(const TickScope& tick) {
  EndSearch();
  m_searchStop = false;
  m_searchDone = false;
  // The search's end wakes this thread's event loop, asleep in the pump.
  QAbstractEventDispatcher* const dispatcher = QAbstractEventDispatcher::instance();
  // Held until the search has ended: no grab of the screen service (a
  // Capture Picture after STOP, say) frees what it reads meanwhile.
  auto reading =
      std::make_shared<platform::KeptGrabGuard::Reading>(m_screen.KeptGrabs(), m_searchStop);
  m_searcher.Run([this, dispatcher, search = m_search, reading = std::move(reading)]() mutable {
    try {
      const TBDSearchStop stop(m_searchStop);
      if (search) {
        search(m_finder);
      } else {
        m_finder.Search();
      }
    } catch (...) {
      // Nothing may leave the search; the answer stays "not found".
    }
    // The search holds the only reference: the grab is free to go from here.
    reading.reset();
    m_searchDone.store(true, std::memory_order_release);
    if (dispatcher != nullptr) dispatcher->wakeUp();
  });
  while (!m_searchDone.load(std::memory_order_acquire)) {
    if (!PumpDuringSearch(tick)) {
      // Freed meanwhile: the destructor has ended the search already.
      // Stopped or started anew: the search gives up and the tick ends now;
      // the next search waits for it.
      if (tick.Alive()) m_searchStop = true;
      return false;
    }
  }
  m_searcher.Wait();
  return true;
}

void TBaseCtrl::EndSearch() {
  if (!m_searcher.Busy()) return;
  m_searchStop = true;
  m_searcher.Wait();
}

void TBaseCtrl::WaitTimer() {
  if (InTick()) return;
  TickScope tick(this);
  if (!Pump(tick)) return;
  if (m_count < INT32_MAX) ++m_count;
  if (!StartConditionHolds()) return;

  SetTimerEnabled(false);
  m_phase = Phase::Click;
  SetTimerInterval(IntervalMs);
  if (IntervalMode == 1) RandomizeInterval();
  m_count = 0;
  m_running = true;
  SetTimerEnabled(true);
}

bool TBaseCtrl::StartConditionHolds() {
  if (StartMode == 0) return true;
  if (StartMode >= 2) return m_count >= StartTicks;

  const std::optional<QTime> start = ReadTimeOfDay(StartTime);
  if (!start) {
    if (!m_startTimeWarned) {
      m_startTimeWarned = true;
      const QString quoted =
          QString::fromUtf8(StartTime.data(), qsizetype(StartTime.size())).left(kQuotedTextMax);
      qWarning("Brellix: the start time \"%s\" is not a time of day; clicking does not begin",
               qUtf8Printable(quoted));
    }
    return false;
  }
  const QTime now = m_clock ? m_clock() : QTime::currentTime();
  return now.isValid() && start->msecsSinceStartOfDay() <= now.msecsSinceStartOfDay();
}

void TBaseCtrl::ClickTimer() {
  if (InTick()) return;
  TickScope tick(this);
  // Where the pointer was when the tick began, read only by a run that
  // takes it back there: the question is a round trip to the display
  // server, which a tick that only searches and clicks does without.
  const bool takesBack = PositionKind != 0 && (ReturnMode == 1 || ReturnMode == 2);
  const TPoint back = takesBack ? m_pointer.GetCursorPos() : TPoint{};
  if (!Pump(tick)) return;

  TPoint point;
  switch (PositionKind) {
    case 0:
      point = m_pointer.GetCursorPos();
      break;
    case 1:
      if (!Pump(tick)) return;
      point = {PointX, PointY};
      break;
    case 2:
    case 3: {
      const TBDBitmapData* picture = nullptr;
      if (PositionKind == 3) {
        picture = GetPictureData();
        if (!picture) return;  // no picture, or one that does not load
      }
      int32_t left = 0;
      int32_t top = 0;
      int32_t right = m_screen.ScreenWidth();
      int32_t bottom = m_screen.ScreenHeight();
      if (PartScreen) {
        left = ScopeLeft;
        top = ScopeTop;
        right = ScopeRight;
        bottom = ScopeBottom;
      }
      // The program's own windows are never clicked: a shown one is left
      // out of the search; one whose place is unknown stops the tick.
      m_ownAreas.clear();
      if (m_form && !m_form->OwnWindowAreas(m_ownAreas)) {
        Pump(tick);
        return;
      }
      if (m_ownAreas.empty()) {
        // A search given up by an earlier tick ends before this grab.
        EndSearch();
        const bool known =
            PositionKind == 2
                ? m_finder.PrepareColor(m_screen, ColorName, left, top, right, bottom, ColorSimilar)
                : m_finder.PreparePicture(m_screen, picture, left, top, right, bottom,
                                          PictureSimilar);
        if (!known && !RunSearch(tick)) return;
        point = m_finder.Point();
      } else if (!SearchAvoiding(tick, picture, {left, top, right, bottom}, point)) {
        return;
      }
      if (!m_finder.DesktopLost().empty()) {
        // A screen that could not be seen is no "not found": the run ends.
        SetTimerEnabled(false);
        m_running = false;
        const QString what = QString::fromStdString(m_finder.DesktopLost());
        if (m_form) {
          m_form->btnStopClick(nullptr);
          m_form->DesktopLost(what);
        }
        return;
      }
      if (m_form) m_form->PictureSearched(point.X != -1);
      if (point.X == -1) {
        Pump(tick);
        return;
      }
      break;
    }
    default:
      return;
  }

  // With the cursor as the click point there is nothing to move: putting it
  // back where it was read could only undo a move the user is making.
  // A move or a button event the desktop refused is no click: nothing is
  // pressed away from the click point, and nothing is counted.
  if (PositionKind != 0 && !m_pointer.SetCursorPos(point.X, point.Y)) return;
  if (!SendButtonEvents()) return;
  if (m_count < INT32_MAX) ++m_count;

  if (takesBack) {
    // The clicked program reads its button events a moment later; a pointer
    // gone by then can make it take the release as outside its button (Qt
    // programs do), so the click would not count.
    if (m_sleep) {
      m_sleep(kReturnAfterClickMs);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(kReturnAfterClickMs));
    }
    // A pointer the user has moved meanwhile stays where the user put it.
    if (m_pointer.GetCursorPos() == point) {
      m_pointer.SetCursorPos(back.X, back.Y);
      if (ReturnMode == 2) {
        m_pointer.MouseEvent(MouseEventFlag::LeftDown);
        m_pointer.MouseEvent(MouseEventFlag::LeftUp);
      }
    }
  }

  if (m_form) m_form->SetCaption(QLatin1String(kCountCaption) + QString::number(m_count));

  if (StopMode == 1 && m_count >= RepeatTimes) {
    SetTimerEnabled(false);
    m_running = false;
    if (m_form) m_form->btnStopClick(nullptr);
    return;  // the run has ended: no interval to draw for it
  }
  if (IntervalMode == 1) RandomizeInterval();
}

bool TBaseCtrl::SearchAvoiding(const TickScope& tick, const TBDBitmapData* picture,
                               const TArea& area, TPoint& point) {
  const int32_t width = picture ? picture->Width() : 1;
  const int32_t height = picture ? picture->Height() : 1;
  point = kNotFound;
  for (const TArea& part : SearchAreasAvoiding(area, width, height, m_ownAreas)) {
    // The areas come by their first row: one that starts below the best
    // match so far cannot hold an earlier one.
    if (point.X != -1 && int64_t{part.Top} > int64_t{point.Y} - height / 2) break;
    EndSearch();
    const bool known = PositionKind == 2
                           ? m_finder.PrepareColor(m_screen, ColorName, part.Left, part.Top,
                                                   part.Right, part.Bottom, ColorSimilar)
                           : m_finder.PreparePicture(m_screen, picture, part.Left, part.Top,
                                                     part.Right, part.Bottom, PictureSimilar);
    if (!known && !RunSearch(tick)) return false;
    if (!m_finder.DesktopLost().empty()) return true;  // the caller ends the run
    const TPoint found = m_finder.Point();
    if (found.X == -1) continue;
    if (point.X == -1 || found.Y < point.Y || (found.Y == point.Y && found.X < point.X)) {
      point = found;
    }
  }
  return true;
}

bool TBaseCtrl::SendButtonEvents() {
  return SendMouseAction(m_pointer, MouseButton, MouseAction);
}

void TBaseCtrl::RandomizeInterval() {
  const int32_t r = std::clamp(m_random ? m_random(100) : DrawReseeded(100), 0, 99);
  const double range = static_cast<double>(int64_t{RandomMaxMs} - int64_t{RandomMinMs});
  const double offset = RoundHalfEven(range * (r / 100.0));
  SetTimerInterval(int64_t{RandomMinMs} + static_cast<int64_t>(offset));
}

void TBaseCtrl::SetTimerEnabled(bool enabled) {
  m_timerEnabled = enabled;
  if (!m_timer) return;
  if (!enabled) {
    m_timer->stop();
  } else if (!m_timer->isActive()) {
    m_timer->start();  // a full interval from now
  }
}

void TBaseCtrl::SetTimerInterval(int64_t ms) {
  // The interval is an unsigned quantity: what lies beyond Qt's range (or
  // would be a huge unsigned value) becomes the longest interval Qt takes.
  // An interval of 0 ticks at the timer's shortest period, never stalls.
  const int interval = (ms < 0 || ms > INT_MAX) ? INT_MAX
                       : ms == 0                ? kShortestIntervalMs
                                                : static_cast<int>(ms);
  if (interval == m_timerInterval) return;  // keeps a running timer's rhythm
  m_timerInterval = interval;
  if (!m_timer) return;
  m_timer->setInterval(interval);  // a running timer counts a full new interval from now
}

}  // namespace brellix
