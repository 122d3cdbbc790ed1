#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/SessionBus.h"
#include "platform/gnome/CastSession.h"

namespace brellix::platform {

// A remote-desktop session of the desktop portal
// (org.freedesktop.portal.RemoteDesktop, version 2 or later) with the
// pointer, and a screen-cast of one monitor selected on the same session
// (org.freedesktop.portal.ScreenCast), over a private connection to the
// session bus. The portal ends the session when that connection closes, so
// the object holds it for its whole life.
//
// The first start asks the user (the desktop's share dialog). The session
// is made to persist until the user revokes it (persist_mode 2): the portal
// then gives a restore token, kept in the program's config folder, with
// which the next start asks nothing. Each start replaces the token with the
// new one; a start that the portal refuses with a token drops it, and the
// start is tried once more without one (the dialog shows again).
class PortalSession : public ICastSession {
 public:
  // How long a start waits for the user's answer to the dialog.
  static constexpr int kAnswerTimeoutMs = 5 * 60 * 1000;

  // Empty, with a one-line `error`, where the session bus has no portal
  // with RemoteDesktop version 2 and a pointer, or the portal (or the
  // user) refuses the session.
  static std::shared_ptr<PortalSession> Start(std::string& error);
  // True where the session bus offers the portal's RemoteDesktop (version
  // 2 or later, with a pointer) and ScreenCast, without starting anything.
  static bool Offered();

  ~PortalSession() override;
  PortalSession(const PortalSession&) = delete;
  PortalSession& operator=(const PortalSession&) = delete;

  // The fd of the PipeWire remote that shows this session's stream: the
  // caller owns it. -1 with `error` when the portal refuses it.
  int OpenPipeWireRemote(std::string& error);
  // The PipeWire node of the monitor's stream, and its size.
  uint32_t NodeId() const { return m_nodeId; }
  int32_t Width() const override { return m_width; }
  int32_t Height() const override { return m_height; }

  // False once the portal has closed the session or the bus is gone.
  bool Alive() override;
  // The stream through the PipeWire remote the portal opens for it (only
  // there is the stream visible).
  std::unique_ptr<PipeWireFrames> OpenFrames(std::string& error) override;
  std::string EndedMessage() const override;
  // Ends the session, as the stop of the desktop's sharing indicator does.
  void Stop();

  // Pointer input in the stream's coordinates; false when refused.
  bool MovePointer(double x, double y) override;
  // `button` is the Linux input code: 272 left, 273 right, 274 middle.
  bool PressButton(int32_t button, bool pressed) override;

 private:
  PortalSession() = default;
  bool Open(const std::string& token, bool& tokenRefused, std::string& error);

  PrivateBus m_bus;
  std::string m_session;
  bool m_closed = false;
  bool m_started = false;
  uint32_t m_nodeId = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
  bool m_tokenSent = false;  // the kept token went to the portal
  std::string m_newToken;    // the token this start gave, empty if none
};

}  // namespace brellix::platform
