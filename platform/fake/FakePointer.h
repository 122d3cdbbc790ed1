#pragma once

#include <string>
#include <vector>

#include "platform/Pointer.h"

namespace brellix::platform {

// A pointer that records every move and button event as a line of text
// ("move 10,20", "LEFTDOWN 10,20"), so a test compares a whole sequence at once.
class FakePointer : public IPointer {
 public:
  TPoint GetCursorPos() override { return m_position; }
  bool SetCursorPos(int32_t x, int32_t y) override;
  bool MouseEvent(MouseEventFlag flag) override;

  // Moves the cursor without recording it, as the user would.
  void PlaceCursor(int32_t x, int32_t y) { m_position = {x, y}; }
  // A desktop that refuses input: the refused calls are recorded as
  // "refused move 10,20" and "refused LEFTDOWN 10,20" and answer false.
  void RefuseMoves(bool refuse) { m_refuseMoves = refuse; }
  void RefuseButtons(bool refuse) { m_refuseButtons = refuse; }
  const std::vector<std::string>& Events() const { return m_events; }
  void ClearEvents() { m_events.clear(); }

 private:
  TPoint m_position{0, 0};
  std::vector<std::string> m_events;
  bool m_refuseMoves = false;
  bool m_refuseButtons = false;
};

}  // namespace brellix::platform
