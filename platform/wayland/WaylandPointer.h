#pragma once

#include <memory>
#include <string>

#include "platform/Pointer.h"
#include "platform/wayland/WaylandDisplay.h"

struct zwlr_virtual_pointer_v1;

namespace brellix::platform {

// A virtual pointer of a wlroots compositor, its absolute motion spanning the
// primary output, so that screen pixels of the grab are the places it
// clicks. Every motion and button event is followed by a frame and reaches
// the compositor before the call returns.
//
// Wayland lets no ordinary program read the pointer's position: the position
// it reports is the last one it moved the pointer to, kUnreadPointerStart
// before the first move.
class WaylandPointer : public IPointer {
 public:
  // Empty, with a one-line `error`, when the compositor offers no virtual
  // pointers or no output.
  static std::unique_ptr<WaylandPointer> Create(std::shared_ptr<WaylandDisplay> display,
                                                std::string& error);
  ~WaylandPointer() override;
  WaylandPointer(const WaylandPointer&) = delete;
  WaylandPointer& operator=(const WaylandPointer&) = delete;

  TPoint GetCursorPos() override { return m_position; }
  bool SetCursorPos(int32_t x, int32_t y) override;
  bool MouseEvent(MouseEventFlag flag) override;

 private:
  WaylandPointer(std::shared_ptr<WaylandDisplay> display, ::zwlr_virtual_pointer_v1* pointer,
                 int32_t width, int32_t height);
  bool Deliver();

  std::shared_ptr<WaylandDisplay> m_display;
  ::zwlr_virtual_pointer_v1* m_pointer = nullptr;
  int32_t m_width = 0;  // the primary output in screen pixels
  int32_t m_height = 0;
  TPoint m_position = kUnreadPointerStart;
};

}  // namespace brellix::platform
