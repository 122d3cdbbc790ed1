#include "platform/gnome/CastPointer.h"

#include <thread>

namespace brellix::platform {

std::unique_ptr<CastPointer> CastPointer::Create(std::shared_ptr<ICastSession> session,
                                                 std::string& error) {
  if (!session) {
    error = "no screen-cast session";
    return nullptr;
  }
  error.clear();
  return std::unique_ptr<CastPointer>(new CastPointer(std::move(session)));
}

bool CastPointer::SetCursorPos(int32_t x, int32_t y) {
  // Always sent, also to the place of the last move: this pointer is the
  // user's own cursor, which the user may have moved since.
  if (!m_session->MovePointer(x, y)) return false;
  m_position = TPoint{x, y};
  m_settling = true;
  m_movedAt = std::chrono::steady_clock::now();
  return true;
}

bool CastPointer::MouseEvent(MouseEventFlag flag) {
  const LinuxButtonEvent event = LinuxButtonOf(flag);
  if (event.Pressed && m_settling) {
    std::this_thread::sleep_until(m_movedAt + std::chrono::milliseconds(kSettleMs));
    m_settling = false;
    // The same place once more, so that the press follows a motion that
    // the compositor has taken to the window now under the pointer.
    if (!m_session->MovePointer(m_position.X, m_position.Y)) return false;
  }
  return m_session->PressButton(static_cast<int32_t>(event.Code), event.Pressed);
}

}  // namespace brellix::platform
