#pragma once

#include <cstdint>

namespace brellix {

namespace platform {
class IPointer;
}

// The button events of a click definition's action, at the cursor's current
// position. MouseButton: 0 left, 1 right, anything else middle. MouseAction:
// 0 a single click, 1 a double click, 3 the button's release alone, anything
// else its press alone (held down). False when the desktop refused any of
// the events: the action did not happen as asked.
bool SendMouseAction(platform::IPointer& Pointer, int32_t MouseButton, int32_t MouseAction);

}  // namespace brellix
