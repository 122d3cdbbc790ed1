#include "engine/uMouseClick.h"

#include "platform/Pointer.h"

namespace brellix {

using platform::MouseEventFlag;

void SendMouseAction(platform::IPointer& Pointer, int32_t MouseButton, int32_t MouseAction) {
  MouseEventFlag down = MouseEventFlag::MiddleDown;
  MouseEventFlag up = MouseEventFlag::MiddleUp;
  if (MouseButton == 0) {
    down = MouseEventFlag::LeftDown;
    up = MouseEventFlag::LeftUp;
  } else if (MouseButton == 1) {
    down = MouseEventFlag::RightDown;
    up = MouseEventFlag::RightUp;
  }

  switch (MouseAction) {
    case 0:
      Pointer.MouseEvent(down);
      Pointer.MouseEvent(up);
      break;
    case 1:
      Pointer.MouseEvent(down);
      Pointer.MouseEvent(up);
      Pointer.MouseEvent(down);
      Pointer.MouseEvent(up);
      break;
    case 3:
      Pointer.MouseEvent(up);
      break;
    default:  // 2, and any other value, holds the button down
      Pointer.MouseEvent(down);
      break;
  }
}

}  // namespace brellix
