#pragma once

#include "platform/Pointer.h"

namespace brellix::platform {

// The Windows cursor: read and placed in screen pixels, buttons synthesised
// with SendInput at the cursor's position.
class Win32Pointer : public IPointer {
 public:
  TPoint GetCursorPos() override;
  bool SetCursorPos(int32_t x, int32_t y) override;
  bool MouseEvent(MouseEventFlag flag) override;
};

}  // namespace brellix::platform
