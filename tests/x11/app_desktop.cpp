/*
 * Holds one X connection and uses it to look up windows, read the screen and send mouse and key
 * input. Window facts come from properties, read as bytes by one helper and as longs by another,
 * and a missing property or vanished window gives an empty or zero result. Window ids are only
 * snapshots, since the programs owning them run on their own. Input methods end with a sync, which
 * means the server has taken the request and not that another program has reacted, so callers poll
 * with WaitFor. Apart from Open, the methods need a connection that was opened.
 */
#include "tests/x11/app_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <thread>

namespace brellix::test {

namespace {

// X errors (a window gone between listing and asking) are answers, not
// reasons to end the test process.
int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

// `items` receives the number of items, not of bytes, and stays 0 when the read fails. A property
// of another type than `type` also gives no bytes.
std::vector<unsigned char> Property(Display* display, Window window, const char* name, Atom type,
                                    unsigned long& items) {
  Atom actualType = None;
  int format = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  items = 0;
  std::vector<unsigned char> bytes;
  // The length counts 32-bit units, so one read covers up to 256 KiB.
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1 << 16, False,
                         type, &actualType, &format, &items, &after, &data) == Success &&
      data != nullptr) {
    // Xlib hands over format 32 items as C longs, whatever their size: with 8-byte longs, two
    // items fill 16 bytes, not 8.
    const size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
    bytes.assign(data, data + items * unit);
  }
  if (data != nullptr) XFree(data);
  return bytes;
}

// Only for properties of format 32, as the bytes are read back as longs. An absent property gives
// an empty vector, which callers test before using the first value.
std::vector<long> LongProperty(Display* display, Window window, const char* name, Atom type) {
  unsigned long items = 0;
  const std::vector<unsigned char> bytes = Property(display, window, name, type, items);
  std::vector<long> values(items);
  for (unsigned long i = 0; i < items; ++i) {
    values[i] = reinterpret_cast<const long*>(bytes.data())[i];
  }
  return values;
}

}  // namespace

Desktop::Desktop() : m_display(XOpenDisplay(nullptr)) {
  if (m_display == nullptr) return;
  // The handler applies to the whole process, not just to this connection.
  XSetErrorHandler(IgnoreXError);
  m_root = DefaultRootWindow(m_display);
  // Never mapped; it exists because a selection request needs a window to receive the answer.
  m_helper = XCreateSimpleWindow(m_display, m_root, 0, 0, 1, 1, 0, 0, 0);
}

Desktop::~Desktop() {
  if (m_display != nullptr) XCloseDisplay(m_display);
}

int Desktop::ScreenWidth() const {
  return DisplayWidth(m_display, DefaultScreen(m_display));
}
int Desktop::ScreenHeight() const {
  return DisplayHeight(m_display, DefaultScreen(m_display));
}

// Falls back to WM_NAME for windows without the UTF-8 title; those bytes are returned unconverted.
std::string Desktop::Title(unsigned long window) {
  unsigned long items = 0;
  const std::vector<unsigned char> name = Property(
      m_display, window, "_NET_WM_NAME", XInternAtom(m_display, "UTF8_STRING", False), items);
  if (!name.empty()) return std::string(name.begin(), name.end());
  const std::vector<unsigned char> plain =
      Property(m_display, window, "WM_NAME", AnyPropertyType, items);
  return std::string(plain.begin(), plain.end());
}

// The window manager keeps this list on the root window, so unmanaged windows are not found here.
// With equal titles the first listed wins.
unsigned long Desktop::FindWindow(const std::string& title) {
  for (long window : LongProperty(m_display, m_root, "_NET_CLIENT_LIST", XA_WINDOW)) {
    if (Title(static_cast<Window>(window)) == title) return static_cast<unsigned long>(window);
  }
  return 0;
}

// Windows that do not state a process id are left out.
std::vector<unsigned long> Desktop::WindowsOf(long pid) {
  std::vector<unsigned long> windows;
  for (long window : LongProperty(m_display, m_root, "_NET_CLIENT_LIST", XA_WINDOW)) {
    const std::vector<long> owner =
        LongProperty(m_display, static_cast<Window>(window), "_NET_WM_PID", XA_CARDINAL);
    if (!owner.empty() && owner[0] == pid) windows.push_back(static_cast<unsigned long>(window));
  }
  return windows;
}

// Viewable means that the window and all its ancestors are mapped; it may still be covered by
// others.
bool Desktop::Viewable(unsigned long window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable;
}

Rect Desktop::ClientRect(unsigned long window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(m_display, window, &attributes)) return {};
  int x = 0, y = 0;
  Window child = 0;
  // The attributes give a position relative to the parent, which may be the window manager's
  // frame, so the window's own origin is translated to the root. At (4, 24) in a frame at (100,
  // 100), it is (104, 124).
  XTranslateCoordinates(m_display, window, m_root, 0, 0, &x, &y, &child);
  return {x, y, attributes.width, attributes.height};
}

std::vector<long> Desktop::FrameExtents(unsigned long window) {
  return LongProperty(m_display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
}

std::vector<std::string> Desktop::WindowState(unsigned long window) {
  std::vector<std::string> names;
  for (long atom : LongProperty(m_display, window, "_NET_WM_STATE", XA_ATOM)) {
    if (char* name = XGetAtomName(m_display, static_cast<Atom>(atom))) {
      names.emplace_back(name);
      XFree(name);
    }
  }
  return names;
}

unsigned long Desktop::ActiveWindow() {
  const std::vector<long> active = LongProperty(m_display, m_root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
  return active.empty() ? 0 : static_cast<unsigned long>(active[0]);
}

// Walks the whole window tree from the root, so it also reaches windows missing from the managed
// list. A match that is not viewable does not end the search.
unsigned long Desktop::FindViewableByClass(const std::string& className) {
  std::vector<Window> pending{m_root};
  while (!pending.empty()) {
    const Window window = pending.back();
    pending.pop_back();
    XClassHint hint{};
    if (XGetClassHint(m_display, window, &hint)) {
      const bool match = (hint.res_class != nullptr && className == hint.res_class) ||
                         (hint.res_name != nullptr && className == hint.res_name);
      if (hint.res_name != nullptr) XFree(hint.res_name);
      if (hint.res_class != nullptr) XFree(hint.res_class);
      if (match && Viewable(window)) return window;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(m_display, window, &root, &parent, &children, &count)) {
      // Children are listed from bottom to top, and taking from the back visits the topmost first.
      pending.insert(pending.end(), children, children + count);
      if (children != nullptr) XFree(children);
    }
  }
  return 0;
}

void Desktop::Minimise(unsigned long window) {
  XIconifyWindow(m_display, window, DefaultScreen(m_display));
  Sync();
}

void Desktop::Activate(unsigned long window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;  // from a pager or task bar
  event.xclient.data.l[1] = CurrentTime;
  // This mask delivers the message to the window manager, which is the client that selects
  // substructure redirection on the root.
  XSendEvent(m_display, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  Sync();
}

long Desktop::WmState(unsigned long window) {
  const Atom wmState = XInternAtom(m_display, "WM_STATE", False);
  // The property's type is the WM_STATE atom itself, and its first item is the state.
  const std::vector<long> state = LongProperty(m_display, window, "WM_STATE", wmState);
  return state.empty() ? 0 : state[0];
}

bool Desktop::GrabCtrlKey(const std::string& keyName) {
  const unsigned code = XKeysymToKeycode(m_display, XStringToKeysym(keyName.c_str()));
  bool ok = true;
  // A key grab matches the modifiers exactly, so Ctrl alone would miss the key while Caps Lock or
  // NumLock is on.
  for (unsigned locks : {0u, static_cast<unsigned>(LockMask), static_cast<unsigned>(Mod2Mask),
                         static_cast<unsigned>(LockMask | Mod2Mask)}) {
    ok = XGrabKey(m_display, static_cast<int>(code), ControlMask | locks, m_root, False,
                  GrabModeAsync, GrabModeAsync) != 0 &&
         ok;
  }
  Sync();
  return ok;
}

// Takes every queued press, so a later call reports only newer ones. It does not wait.
bool Desktop::ReceivedKeyPress() {
  XEvent event{};
  bool pressed = false;
  while (XCheckTypedEvent(m_display, KeyPress, &event)) pressed = true;
  return pressed;
}

void Desktop::MoveTo(int x, int y) {
  // Screen -1 means the one the pointer is on. The last argument is a delay, and CurrentTime is 0,
  // so the event is sent at once.
  XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
  Sync();
}

void Desktop::Press(int button) {
  XTestFakeButtonEvent(m_display, static_cast<unsigned>(button), True, CurrentTime);
  Sync();
}

void Desktop::Release(int button) {
  XTestFakeButtonEvent(m_display, static_cast<unsigned>(button), False, CurrentTime);
  Sync();
}

void Desktop::Click(int x, int y, int button) {
  MoveTo(x, y);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Press(button);
  Release(button);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void Desktop::Drag(int fromX, int fromY, int toX, int toY, int button) {
  MoveTo(fromX, fromY);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Press(button);
  constexpr int kSteps = 8;
  for (int step = 1; step <= kSteps; ++step) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Multiplying before dividing keeps the steps even and ends exactly on the target: from 100 to
    // 150, step 1 gives 106, step 3 gives 118 and step 8 gives 150.
    MoveTo(fromX + (toX - fromX) * step / kSteps, fromY + (toY - fromY) * step / kSteps);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Release(button);
}

void Desktop::Keys(const std::vector<std::string>& names) {
  std::vector<unsigned> codes;
  for (const std::string& name : names) {
    codes.push_back(XKeysymToKeycode(m_display, XStringToKeysym(name.c_str())));
  }
  for (unsigned code : codes) XTestFakeKeyEvent(m_display, code, True, CurrentTime);
  // Released in reverse, so that a modifier is still held when the last key goes up.
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
    XTestFakeKeyEvent(m_display, *it, False, CurrentTime);
  }
  Sync();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

void Desktop::Type(const std::string& text) {
  // Works because the keysym name of a digit or letter is the character itself; a space, for
  // example, has a longer name.
  for (char c : text) Keys({std::string(1, c)});
}

Pixels Desktop::Grab(const Rect& area) {
  Pixels pixels;
  XImage* image = XGetImage(m_display, m_root, area.x, area.y, static_cast<unsigned>(area.width),
                            static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
  // An area reaching outside the screen gives no image, and the result then has size 0 and no
  // pixels to index.
  if (image == nullptr) return pixels;
  pixels.width = area.width;
  pixels.height = area.height;
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      // The mask drops bits above the 24 colour bits, so 0xff336699 is stored as 0x336699 and
      // compares equal to a plain colour.
      pixels.values.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xffffffu);
    }
  }
  XDestroyImage(image);
  return pixels;
}

std::string Desktop::PrimarySelection() {
  const Atom target = XInternAtom(m_display, "UTF8_STRING", False);
  const Atom property = XInternAtom(m_display, "BRELLIX_TEST_SELECTION", False);
  // Removes the text of an earlier call, so it cannot be taken for this answer.
  XDeleteProperty(m_display, m_helper, property);
  XConvertSelection(m_display, XA_PRIMARY, target, property, m_helper, CurrentTime);
  Sync();
  XEvent event{};
  const bool answered = WaitFor(
      [&] { return XCheckTypedWindowEvent(m_display, m_helper, SelectionNotify, &event) == True; },
      std::chrono::seconds(5));
  // A property of None means that nobody owns the selection or that the owner could not supply
  // this type.
  if (!answered || event.xselection.property == None) return {};
  unsigned long items = 0;
  const std::vector<unsigned char> text =
      Property(m_display, m_helper, "BRELLIX_TEST_SELECTION", AnyPropertyType, items);
  return std::string(text.begin(), text.end());
}

// The condition is tested before the deadline, so it runs at least once even with a zero timeout,
// and once more after the last sleep.
bool Desktop::WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (true) {
    Sync();
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void Desktop::Sync() {
  // False keeps the queued events; True would discard the key presses and selection answers that
  // other methods look for afterwards.
  XSync(m_display, False);
}

}  // namespace brellix::test
