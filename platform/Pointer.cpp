/*
 * Gives each button event a fixed text name, a string literal that callers must not free.
 */
#include "platform/Pointer.h"

namespace brellix::platform {

const char* MouseEventName(MouseEventFlag flag) {
  switch (flag) {
    case MouseEventFlag::LeftDown:
      return "LEFTDOWN";
    case MouseEventFlag::LeftUp:
      return "LEFTUP";
    case MouseEventFlag::RightDown:
      return "RIGHTDOWN";
    case MouseEventFlag::RightUp:
      return "RIGHTUP";
    case MouseEventFlag::MiddleDown:
      return "MIDDLEDOWN";
    case MouseEventFlag::MiddleUp:
      return "MIDDLEUP";
  }
  // Reached by values matching no enumerator, such as 6, LeftDown and LeftUp combined.
  return "UNKNOWN";
}

}  // namespace brellix::platform
