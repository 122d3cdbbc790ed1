#include "platform/x11/X11Display.h"

#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <mutex>

namespace brellix::platform {

namespace {

// The innermost trap of the thread that is making X requests.
X11ErrorTrap* g_activeTrap = nullptr;

std::string DisplayNameForMessage(const std::string& name) {
  if (!name.empty()) return name;
  const char* env = std::getenv("DISPLAY");
  if (env == nullptr || *env == '\0') return {};
  return env;
}

}  // namespace

std::shared_ptr<X11Display> X11Display::Open(const std::string& name, std::string& error) {
  const std::string shown = DisplayNameForMessage(name);
  if (shown.empty()) {
    error = "cannot open X display: DISPLAY is not set";
    return nullptr;
  }
  ::Display* display = XOpenDisplay(shown.c_str());
  if (display == nullptr) {
    error = "cannot open X display \"" + shown + "\"";
    return nullptr;
  }
  std::shared_ptr<X11Display> result(new X11Display(display, shown));
  if (result->m_rootWidth <= 0 || result->m_rootHeight <= 0) {
    error = "X display \"" + shown + "\" has an empty screen";
    return nullptr;
  }
  return result;
}

std::shared_ptr<X11Display> X11Display::Shared(std::string& error) {
  static std::mutex mutex;
  static std::weak_ptr<X11Display> shared;
  std::lock_guard lock(mutex);
  if (auto existing = shared.lock()) return existing;
  auto opened = Open({}, error);
  shared = opened;
  return opened;
}

X11Display::X11Display(::Display* display, std::string name)
    : m_display(display), m_name(std::move(name)) {
  m_screen = DefaultScreen(m_display);
  m_root = RootWindow(m_display, m_screen);
  m_visual = DefaultVisual(m_display, m_screen);
  m_depth = DefaultDepth(m_display, m_screen);
  m_colormap = DefaultColormap(m_display, m_screen);
  m_rootWidth = DisplayWidth(m_display, m_screen);
  m_rootHeight = DisplayHeight(m_display, m_screen);
  m_primary = {0, 0, m_rootWidth, m_rootHeight};
  ReadPrimaryMonitor();
}

X11Display::~X11Display() {
  if (m_display != nullptr) XCloseDisplay(m_display);
}

void X11Display::ReadPrimaryMonitor() {
  int eventBase = 0;
  int errorBase = 0;
  int major = 0;
  int minor = 0;
  if (!XRRQueryExtension(m_display, &eventBase, &errorBase)) return;
  X11ErrorTrap trap(m_display);
  if (!XRRQueryVersion(m_display, &major, &minor)) return;
  // Monitors arrived with RandR 1.5.
  if (major < 1 || (major == 1 && minor < 5)) return;
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(m_display, m_root, True, &count);
  if (monitors == nullptr) return;
  const XRRMonitorInfo* chosen = nullptr;
  for (int i = 0; i < count; ++i) {
    const XRRMonitorInfo& monitor = monitors[i];
    if (monitor.width <= 0 || monitor.height <= 0) continue;
    if (monitor.primary) {
      chosen = &monitor;
      break;
    }
    if (chosen == nullptr) chosen = &monitor;
  }
  if (chosen != nullptr && !trap.Failed()) {
    m_primary = {chosen->x, chosen->y, chosen->width, chosen->height};
  }
  XRRFreeMonitors(monitors);
}

X11ErrorTrap::X11ErrorTrap(::Display* display)
    : m_display(display), m_outer(g_activeTrap), m_previous(XSetErrorHandler(&Handler)) {
  g_activeTrap = this;
}

X11ErrorTrap::~X11ErrorTrap() {
  // Errors of requests made inside the trap must arrive while it is set.
  Settle();
  g_activeTrap = m_outer;
  XSetErrorHandler(m_previous);
}

bool X11ErrorTrap::Failed() {
  Settle();
  return m_failed;
}

void X11ErrorTrap::Settle() {
  // When the server has answered the last request sent (a request with a
  // reply, such as a grab, waits for it), every error before it has been
  // read and handled already: no round trip is needed to be sure.
  if (LastKnownRequestProcessed(m_display) == NextRequest(m_display) - 1) return;
  XSync(m_display, False);
}

int X11ErrorTrap::Handler(::Display* display, ::XErrorEvent* event) {
  for (X11ErrorTrap* trap = g_activeTrap; trap != nullptr; trap = trap->m_outer) {
    if (trap->m_display != display) continue;
    if (!trap->m_failed) {
      trap->m_failed = true;
      trap->m_errorCode = event->error_code;
    }
    return 0;
  }
  // Not ours: the handler that was in place before the outermost trap.
  X11ErrorTrap* outermost = g_activeTrap;
  while (outermost != nullptr && outermost->m_outer != nullptr) outermost = outermost->m_outer;
  if (outermost != nullptr && outermost->m_previous != nullptr) {
    return outermost->m_previous(display, event);
  }
  return 0;
}

}  // namespace brellix::platform
