#include "platform/x11/X11HotKeys.h"

// Qt before Xlib: Xlib's macros (None, Status, KeyPress) clash with Qt's names.
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdlib>

#include "platform/HotKeysNative.h"

#include <X11/X.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace brellix::platform {

namespace {

// Win32 modifier flags.
constexpr uint32_t kModAlt = 1;
constexpr uint32_t kModControl = 2;
constexpr uint32_t kModShift = 4;
constexpr uint32_t kModWin = 8;
// Win32 VK_F1 and VK_F24.
constexpr uint32_t kFirstFunctionKey = 112;
constexpr uint32_t kLastFunctionKey = 135;
// The modifier bits of a key event's state; the rest are mouse buttons.
constexpr unsigned kKeyModifierBits =
    ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

// Collects the X errors of one connection for as long as it lives, instead
// of Xlib's default handler, which ends the process. Errors of other
// connections go on to the handler that was installed before.
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* display) : m_display(display) {
    XSync(m_display, False);  // earlier requests' errors are not ours
    m_outer = s_current;
    s_current = this;
    m_previous = XSetErrorHandler(&XErrorTrap::Handle);
  }
  ~XErrorTrap() {
    XSync(m_display, False);
    XSetErrorHandler(m_previous);
    s_current = m_outer;
  }
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // Waits until the server has answered every request sent so far. True
  // when none failed since the last check.
  bool Check() {
    XSync(m_display, False);
    const bool clean = m_errorCode == Success;
    m_errorCode = Success;
    return clean;
  }

 private:
  static int Handle(Display* display, XErrorEvent* event) {
    for (XErrorTrap* trap = s_current; trap != nullptr; trap = trap->m_outer) {
      if (trap->m_display == display) {
        if (trap->m_errorCode == Success) trap->m_errorCode = event->error_code;
        return 0;
      }
    }
    XErrorHandler previous = s_current != nullptr ? s_current->m_previous : nullptr;
    return previous != nullptr ? previous(display, event) : 0;
  }

  static inline XErrorTrap* s_current = nullptr;
  Display* m_display;
  XErrorTrap* m_outer = nullptr;
  XErrorHandler m_previous = nullptr;
  unsigned char m_errorCode = Success;
};

// Win32 modifier flags as X modifier bits; false for flags X has no match for.
bool ToXModifiers(uint32_t modifiers, unsigned& xModifiers) {
  if ((modifiers & ~(kModAlt | kModControl | kModShift | kModWin)) != 0) return false;
  xModifiers = 0;
  if (modifiers & kModAlt) xModifiers |= Mod1Mask;
  if (modifiers & kModControl) xModifiers |= ControlMask;
  if (modifiers & kModShift) xModifiers |= ShiftMask;
  if (modifiers & kModWin) xModifiers |= Mod4Mask;
  return true;
}

}  // namespace

std::unique_ptr<X11HotKeys> X11HotKeys::Open(QObject* parent, std::string& error,
                                             const char* displayName) {
  if (QCoreApplication::instance() == nullptr) {
    error = "the hot keys need a running Qt application";
    return nullptr;
  }
  if (displayName == nullptr) {
    const char* fromEnvironment = std::getenv("DISPLAY");
    if (fromEnvironment == nullptr || *fromEnvironment == '\0') {
      error = "no X display: DISPLAY is not set";
      return nullptr;
    }
  }
  Display* display = XOpenDisplay(displayName);
  if (display == nullptr) {
    error = std::string("cannot open the X display \"") + XDisplayName(displayName) + "\"";
    return nullptr;
  }
  return std::unique_ptr<X11HotKeys>(new X11HotKeys(display, parent));
}

X11HotKeys::X11HotKeys(_XDisplay* display, QObject* parent)
    : THotKeyService(parent), m_display(display), m_root(DefaultRootWindow(display)) {
  m_notifier = new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &X11HotKeys::ProcessEvents);
}

X11HotKeys::~X11HotKeys() {
  delete m_notifier;
  m_notifier = nullptr;
  {
    XErrorTrap trap(m_display);
    for (const Grab& grab : m_grabs) UngrabVariants(grab, grab.variants.size());
    trap.Check();
  }
  XCloseDisplay(m_display);
}

int32_t X11HotKeys::AddAtom(const std::string& name) {
  Atom atom = None;
  if (!name.empty()) {
    XErrorTrap trap(m_display);
    atom = XInternAtom(m_display, name.c_str(), False);
    if (!trap.Check()) atom = None;
  }
  ScheduleEvents();
  if (atom != None && atom <= 0x7FFFFFFF) return static_cast<int32_t>(atom);
  // Without an atom from the server the name still gets an id of its own
  // for the whole run; negative, so it never equals an atom.
  auto found = m_localAtoms.find(name);
  if (found == m_localAtoms.end()) {
    const int32_t id = -1 - static_cast<int32_t>(m_localAtoms.size());
    found = m_localAtoms.emplace(name, id).first;
  }
  return found->second;
}

unsigned X11HotKeys::NumLockMask() const {
  const KeyCode numLock = XKeysymToKeycode(m_display, XK_Num_Lock);
  if (numLock == 0) return 0;
  XModifierKeymap* map = XGetModifierMapping(m_display);
  if (map == nullptr) return 0;
  unsigned mask = 0;
  // Shift, Lock and Control (indices 0-2) never stand for NumLock.
  for (int modifier = Mod1MapIndex; modifier <= Mod5MapIndex && mask == 0; ++modifier) {
    for (int slot = 0; slot < map->max_keypermod; ++slot) {
      if (map->modifiermap[modifier * map->max_keypermod + slot] == numLock) {
        mask = 1u << modifier;
        break;
      }
    }
  }
  XFreeModifiermap(map);
  return mask;
}

bool X11HotKeys::Register(int32_t id, uint32_t modifiers, uint32_t key) {
  Grab grab;
  grab.id = id;
  grab.modifiers = modifiers;
  grab.key = key;
  if (!ToXModifiers(modifiers, grab.xModifiers)) return false;
  if (key < kFirstFunctionKey || key > kLastFunctionKey) return false;
  grab.keycode = XKeysymToKeycode(m_display, XK_F1 + (key - kFirstFunctionKey));
  if (grab.keycode == 0) return false;
  // One combination belongs to one id of this program.
  for (const Grab& other : m_grabs) {
    if (other.keycode == grab.keycode && other.xModifiers == grab.xModifiers) return false;
  }

  grab.numLockMask = NumLockMask();
  for (unsigned lock : {0u, unsigned{LockMask}, grab.numLockMask, LockMask | grab.numLockMask}) {
    const unsigned variant = grab.xModifiers | lock;
    if (std::find(grab.variants.begin(), grab.variants.end(), variant) == grab.variants.end())
      grab.variants.push_back(variant);
  }

  // Each variant is checked on its own: a BadAccess says another program
  // holds it, and the variants taken before it are given back.
  bool taken = true;
  {
    XErrorTrap trap(m_display);
    size_t grabbed = 0;
    for (unsigned variant : grab.variants) {
      XGrabKey(m_display, static_cast<int>(grab.keycode), variant, m_root, False, GrabModeAsync,
               GrabModeAsync);
      if (!trap.Check()) {
        taken = false;
        break;
      }
      ++grabbed;
    }
    if (!taken) {
      UngrabVariants(grab, grabbed);
      trap.Check();
    }
  }
  if (taken) m_grabs.push_back(std::move(grab));
  ScheduleEvents();
  return taken;
}

void X11HotKeys::UngrabVariants(const Grab& grab, size_t count) {
  for (size_t i = 0; i < count && i < grab.variants.size(); ++i) {
    XUngrabKey(m_display, static_cast<int>(grab.keycode), grab.variants[i], m_root);
  }
}

void X11HotKeys::Unregister(int32_t id) {
  const auto first = std::stable_partition(m_grabs.begin(), m_grabs.end(),
                                           [id](const Grab& grab) { return grab.id != id; });
  if (first == m_grabs.end()) return;
  {
    XErrorTrap trap(m_display);
    for (auto grab = first; grab != m_grabs.end(); ++grab) {
      UngrabVariants(*grab, grab->variants.size());
    }
    trap.Check();
  }
  m_grabs.erase(first, m_grabs.end());
  ScheduleEvents();
}

void X11HotKeys::ScheduleEvents() {
  // A round trip may have read events into Xlib's queue, and the socket will
  // not announce them again. They are handled from the event loop, never
  // from inside the call that registered a key.
  QMetaObject::invokeMethod(this, &X11HotKeys::ProcessEvents, Qt::QueuedConnection);
}

void X11HotKeys::ProcessEvents() {
  // A receiver may give the service up while it handles a key.
  const QPointer<X11HotKeys> alive(this);
  while (alive && XPending(m_display) > 0) {
    XEvent event;
    XNextEvent(m_display, &event);
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      continue;
    }
    if (event.type != KeyPress) continue;
    const unsigned state = event.xkey.state & kKeyModifierBits;
    for (const Grab& grab : m_grabs) {
      if (grab.keycode != event.xkey.keycode) continue;
      // The lock keys play no part; every other modifier must match.
      if ((state & ~(LockMask | grab.numLockMask)) != grab.xModifiers) continue;
      emit HotKeyPressed(grab.modifiers, grab.key);
      break;
    }
  }
}

}  // namespace brellix::platform
