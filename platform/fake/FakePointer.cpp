/*
 * Keeps a cursor position in memory and logs moves and button events, refused ones included, as
 * text.
 */
#include "platform/fake/FakePointer.h"

namespace brellix::platform {

namespace {
std::string At(TPoint p) {
  return std::to_string(p.X) + "," + std::to_string(p.Y);
}
}  // namespace

bool FakePointer::SetCursorPos(int32_t x, int32_t y) {
  // A refused move leaves the position alone, so later button events still report the old place.
  if (m_refuseMoves) {
    m_events.push_back("refused move " + At({x, y}));
    return false;
  }
  m_position = {x, y};
  m_events.push_back("move " + At(m_position));
  return true;
}

bool FakePointer::MouseEvent(MouseEventFlag flag) {
  const std::string line = std::string(MouseEventName(flag)) + " " + At(m_position);
  if (m_refuseButtons) {
    m_events.push_back("refused " + line);
    return false;
  }
  m_events.push_back(line);
  return true;
}

}  // namespace brellix::platform
