/*
 * Reads the pointer position, moves the pointer and sends button presses and releases on one X
 * screen. Create checks for XTEST before it builds an object, so the later calls send their events
 * without asking again. Positions lose the primary monitor's origin when read and gain it when
 * set. A button event carries no position, so a click at a given point takes SetCursorPos first,
 * then a down and an up.
 */
#include "platform/x11/X11Pointer.h"

#include <X11/extensions/XTest.h>

#include <algorithm>

namespace brellix::platform {

namespace {

// X carries pointer coordinates as 16-bit values; the server keeps the
// pointer on the screen itself.
int ClampCoordinate(int64_t value) {
  // A value outside the 16-bit range stops at its edge instead of wrapping: 40000 becomes 32767.
  return static_cast<int>(std::clamp<int64_t>(value, -32768, 32767));
}

}  // namespace

std::unique_ptr<X11Pointer> X11Pointer::Create(std::shared_ptr<X11Display> display,
                                               std::string& error) {
  if (!display) {
    error = "no X display for the pointer";
    return nullptr;
  }
  int eventBase = 0;
  int errorBase = 0;
  int major = 0;
  int minor = 0;
  if (!XTestQueryExtension(display->Handle(), &eventBase, &errorBase, &major, &minor)) {
    error = "X display \"" + display->Name() +
            "\" has no XTEST extension: cannot move the pointer or click";
    return nullptr;
  }
  return std::unique_ptr<X11Pointer>(new X11Pointer(std::move(display)));
}

TPoint X11Pointer::GetCursorPos() {
  ::Display* display = m_display->Handle();
  X11ErrorTrap trap(display);
  ::Window root = 0;
  ::Window child = 0;
  int rootX = 0;
  int rootY = 0;
  int windowX = 0;
  int windowY = 0;
  unsigned int mask = 0;
  const Bool onScreen = XQueryPointer(display, m_display->Root(), &root, &child, &rootX, &rootY,
                                      &windowX, &windowY, &mask);
  // XQueryPointer returns False when the pointer is on another screen of the display; that and an
  // X error both give the origin.
  if (!onScreen || trap.Failed()) return {0, 0};
  const X11Rect& primary = m_display->Primary();
  // With the primary monitor at X 1920, root X 2000 gives 80; a pointer left of that monitor gives
  // a negative X.
  return {rootX - primary.X, rootY - primary.Y};
}

bool X11Pointer::SetCursorPos(int32_t x, int32_t y) {
  ::Display* display = m_display->Handle();
  const X11Rect& primary = m_display->Primary();
  X11ErrorTrap trap(display);
  // The sums are 64-bit, so a large x or y cannot overflow before the clamp. The last argument is
  // a delay, and CurrentTime is 0, so there is none.
  const Status sent = XTestFakeMotionEvent(display, m_display->ScreenNumber(),
                                           ClampCoordinate(int64_t{primary.X} + x),
                                           ClampCoordinate(int64_t{primary.Y} + y), CurrentTime);
  // The trap waits for the server's answer, so a refused motion is known here.
  return sent != 0 && !trap.Failed();
}

bool X11Pointer::MouseEvent(MouseEventFlag flag) {
  // X buttons: 1 left, 2 middle, 3 right.
  struct ButtonEvent {
    unsigned int button;
    bool press;
  };
  ButtonEvent event{0, false};
  switch (flag) {
    case MouseEventFlag::LeftDown:
      event = {Button1, true};
      break;
    case MouseEventFlag::LeftUp:
      event = {Button1, false};
      break;
    case MouseEventFlag::MiddleDown:
      event = {Button2, true};
      break;
    case MouseEventFlag::MiddleUp:
      event = {Button2, false};
      break;
    case MouseEventFlag::RightDown:
      event = {Button3, true};
      break;
    case MouseEventFlag::RightUp:
      event = {Button3, false};
      break;
  }
  // A flag outside the cases leaves button 0, which is no X button, so nothing is sent.
  if (event.button == 0) return false;
  ::Display* display = m_display->Handle();
  X11ErrorTrap trap(display);
  const Status sent =
      XTestFakeButtonEvent(display, event.button, event.press ? True : False, CurrentTime);
  return sent != 0 && !trap.Failed();
}

}  // namespace brellix::platform
