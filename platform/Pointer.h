#pragma once

#include <cstdint>

#include "platform/Point.h"

namespace brellix::platform {

// One synthesised button event. The values are the Win32 mouse_event flags,
// so that a recorded sequence reads the same on every platform.
enum class MouseEventFlag : uint32_t {
  LeftDown = 0x0002,
  LeftUp = 0x0004,
  RightDown = 0x0008,
  RightUp = 0x0010,
  MiddleDown = 0x0020,
  MiddleUp = 0x0040,
};

const char* MouseEventName(MouseEventFlag flag);

// A button event as the Linux input layer names it, which the Wayland and
// desktop-service pointers send: the button's input code (272 left, 273
// right, 274 middle) and whether it goes down.
struct LinuxButtonEvent {
  uint32_t Code;
  bool Pressed;
};
constexpr LinuxButtonEvent LinuxButtonOf(MouseEventFlag flag) {
  switch (flag) {
    case MouseEventFlag::LeftDown:
      return {272, true};
    case MouseEventFlag::LeftUp:
      return {272, false};
    case MouseEventFlag::RightDown:
      return {273, true};
    case MouseEventFlag::RightUp:
      return {273, false};
    case MouseEventFlag::MiddleDown:
      return {274, true};
    case MouseEventFlag::MiddleUp:
      return {274, false};
  }
  return {272, false};
}

// Where a pointer that cannot read the real position (every Wayland one)
// says it is before it has moved the pointer: a click run that takes the
// pointer back after each click parks it here. Eight pixels in from the
// top-left corner, so that it never rests on the corner that desktops use as
// a hot corner (GNOME's overview, KWin's screen edges).
inline constexpr TPoint kUnreadPointerStart{8, 8};

// The mouse pointer of the desktop, in the same primary-monitor coordinates as
// IScreenCapture.
class IPointer {
 public:
  virtual ~IPointer() = default;

  // The cursor position; (0, 0) when it cannot be read.
  virtual TPoint GetCursorPos() = 0;
  // Both calls answer whether the desktop took the input: false when it
  // refused it or could not be reached, so that a caller never counts an
  // event that did not happen. Every call sends its input, also a move to
  // the place of the last move: the user may have moved the cursor since.
  virtual bool SetCursorPos(int32_t x, int32_t y) = 0;
  // One button event at the cursor's current position.
  virtual bool MouseEvent(MouseEventFlag flag) = 0;
};

}  // namespace brellix::platform
