#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/Pointer.h"
#include "platform/portal/PortalSession.h"

namespace brellix::platform {

// The pointer through the desktop portal's remote-desktop session, in the
// coordinates of the session's screen-cast stream, so that grab pixels are
// the places it clicks (NotifyPointerMotionAbsolute on the stream).
//
// A press that follows right after a motion into another window can be lost
// while the compositor moves the focus over, so the first press after a
// motion waits until kSettleMs have passed since that motion. Presses at the
// same place (the second click of a double click) go at once.
//
// No program may read the pointer's position on Wayland: the position given
// is the last one this pointer moved to, kUnreadPointerStart before the
// first move. Each call answers false when the portal refused it or the
// session is gone; a refused motion leaves the position as it was.
class PortalPointer : public IPointer {
 public:
  static constexpr int kSettleMs = 200;

  // Empty, with a one-line `error`, without a session.
  static std::unique_ptr<PortalPointer> Create(std::shared_ptr<PortalSession> session,
                                               std::string& error);

  TPoint GetCursorPos() override { return m_position; }
  bool SetCursorPos(int32_t x, int32_t y) override;
  bool MouseEvent(MouseEventFlag flag) override;

 private:
  explicit PortalPointer(std::shared_ptr<PortalSession> session) : m_session(std::move(session)) {}

  std::shared_ptr<PortalSession> m_session;
  TPoint m_position = kUnreadPointerStart;
  bool m_settling = false;  // a motion happened since the last press
  std::chrono::steady_clock::time_point m_movedAt;
};

}  // namespace brellix::platform
