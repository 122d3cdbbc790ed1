#pragma once

#include <memory>
#include <string>

#include "platform/Pointer.h"
#include "platform/x11/X11Display.h"

namespace brellix::platform {

// The X pointer, moved and clicked through the XTEST extension so that the
// events reach applications as if the user had made them. Coordinates count
// from the primary monitor's top-left, as the screen's do.
class X11Pointer : public IPointer {
 public:
  // Empty, with a one-line `error`, when the display lacks XTEST.
  static std::unique_ptr<X11Pointer> Create(std::shared_ptr<X11Display> display,
                                            std::string& error);

  TPoint GetCursorPos() override;
  bool SetCursorPos(int32_t x, int32_t y) override;
  bool MouseEvent(MouseEventFlag flag) override;

 private:
  explicit X11Pointer(std::shared_ptr<X11Display> display) : m_display(std::move(display)) {}

  std::shared_ptr<X11Display> m_display;
};

}  // namespace brellix::platform
