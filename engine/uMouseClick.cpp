#include "engine/uMouseClick.h"

#include "platform/Pointer.h"

namespace brellix {

using platform::MouseEventFlag;

bool SendMouseAction(platform::IPointer& Pointer, int32_t MouseButton, int32_t MouseAction) {
  MouseEventFlag down = MouseEventFlag::MiddleDown;
  MouseEventFlag up = MouseEventFlag::MiddleUp;
  if (MouseButton == 0) {
    down = MouseEventFlag::LeftDown;
    up = MouseEventFlag::LeftUp;
  } else if (MouseButton == 1) {
    down = MouseEventFlag::RightDown;
    up = MouseEventFlag::RightUp;
  }

  // Each press is followed by its release even when the press was refused,
  // so that no button is left held; a double click's second press goes only
  // after a first click that was taken.
  const auto click = [&] {
    const bool pressed = Pointer.MouseEvent(down);
    const bool released = Pointer.MouseEvent(up);
    return pressed && released;
  };
  switch (MouseAction) {
    case 0:
      return click();
    case 1:
      return click() && click();
    case 3:
      return Pointer.MouseEvent(up);
    default:  // 2, and any other value, holds the button down
      return Pointer.MouseEvent(down);
  }
}

}  // namespace brellix
