#include "platform/fake/FakePointer.h"

namespace brellix::platform {

namespace {
std::string At(TPoint p) {
  return std::to_string(p.X) + "," + std::to_string(p.Y);
}
}  // namespace

void FakePointer::SetCursorPos(int32_t x, int32_t y) {
  m_position = {x, y};
  m_events.push_back("move " + At(m_position));
}

void FakePointer::MouseEvent(MouseEventFlag flag) {
  m_events.push_back(std::string(MouseEventName(flag)) + " " + At(m_position));
}

}  // namespace brellix::platform
