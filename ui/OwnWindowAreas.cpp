#include "ui/OwnWindowAreas.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

#include "ui/SwayWindows.h"

namespace brellix {

namespace {

int32_t Clamp32(double value) {
  return static_cast<int32_t>(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
}

}  // namespace

TArea ScreenPixelsOf(const QRect& FrameGeometry, const QRect& ScreenGeometry, qreal Ratio,
                     const QPoint& PrimaryTopLeft) {
  const auto x = [&](double dip) {
    return ScreenGeometry.x() + (dip - ScreenGeometry.x()) * Ratio - PrimaryTopLeft.x();
  };
  const auto y = [&](double dip) {
    return ScreenGeometry.y() + (dip - ScreenGeometry.y()) * Ratio - PrimaryTopLeft.y();
  };
  const double right = double(FrameGeometry.x()) + FrameGeometry.width();
  const double bottom = double(FrameGeometry.y()) + FrameGeometry.height();
  return {Clamp32(std::floor(x(FrameGeometry.x()))), Clamp32(std::floor(y(FrameGeometry.y()))),
          Clamp32(std::ceil(x(right))), Clamp32(std::ceil(y(bottom)))};
}

bool ShownOwnWindowAreas(std::vector<TArea>& Areas) {
  Areas.clear();
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (primary == nullptr) return true;
  const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
  int shown = 0;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible() || window->isMinimized()) continue;
    // The tray icon that X11 trays embed is a window of Qt's own: it is no
    // place the user meant, and leaving it in would take every run off the
    // plain search.
    if (window->inherits("QSystemTrayIconSys")) continue;
    ++shown;
    if (wayland) continue;
    const QScreen* screen = window->screen() != nullptr ? window->screen() : primary;
    Areas.push_back(ScreenPixelsOf(window->frameGeometry(), screen->geometry(),
                                   screen->devicePixelRatio(), primary->geometry().topLeft()));
  }
  if (!wayland || shown == 0) return true;
  // On Wayland only the compositor knows: sway says so through its IPC. It
  // must know every shown window (a menu, a popup of Qt's, is no window of
  // its tree): otherwise the places stay unknown.
  int windows = 0;
  if (SwayWindowAreas(AskSway(kSwayGetTree), AskSway(kSwayGetOutputs),
                      QCoreApplication::applicationPid(), Areas, windows) &&
      windows >= shown) {
    return true;
  }
  Areas.clear();
  return false;
}

}  // namespace brellix
