#include "platform/portal/PortalPointer.h"

#include <thread>

namespace brellix::platform {

namespace {

// Linux input codes of the buttons.
constexpr int32_t kButtonLeft = 272;
constexpr int32_t kButtonRight = 273;
constexpr int32_t kButtonMiddle = 274;

}  // namespace

std::unique_ptr<PortalPointer> PortalPointer::Create(std::shared_ptr<PortalSession> session,
                                                     std::string& error) {
  if (!session) {
    error = "no portal session";
    return nullptr;
  }
  error.clear();
  return std::unique_ptr<PortalPointer>(new PortalPointer(std::move(session)));
}

bool PortalPointer::SetCursorPos(int32_t x, int32_t y) {
  // Always sent, also to the place of the last move: this pointer is the
  // user's own cursor, which the user may have moved since.
  if (!m_session->MovePointer(x, y)) return false;
  m_position = TPoint{x, y};
  m_settling = true;
  m_movedAt = std::chrono::steady_clock::now();
  return true;
}

bool PortalPointer::MouseEvent(MouseEventFlag flag) {
  int32_t button = kButtonLeft;
  bool pressed = false;
  switch (flag) {
    case MouseEventFlag::LeftDown:
      pressed = true;
      break;
    case MouseEventFlag::LeftUp:
      break;
    case MouseEventFlag::RightDown:
      button = kButtonRight;
      pressed = true;
      break;
    case MouseEventFlag::RightUp:
      button = kButtonRight;
      break;
    case MouseEventFlag::MiddleDown:
      button = kButtonMiddle;
      pressed = true;
      break;
    case MouseEventFlag::MiddleUp:
      button = kButtonMiddle;
      break;
  }
  if (pressed && m_settling) {
    std::this_thread::sleep_until(m_movedAt + std::chrono::milliseconds(kSettleMs));
    m_settling = false;
    // The same place once more, so that the press follows a motion that
    // the compositor has taken to the window now under the pointer.
    if (!m_session->MovePointer(m_position.X, m_position.Y)) return false;
  }
  return m_session->PressButton(button, pressed);
}

}  // namespace brellix::platform
