#pragma once

#include <atomic>
#include <string>
#include <thread>

struct _GDBusConnection;
struct _GMainContext;
struct _GMainLoop;

namespace brellix::test {

// A session bus of its own (a dbus-daemon) on which a desktop portal offers
// RemoteDesktop version 2 with a pointer and ScreenCast of monitors, as
// Plasma 6's does, and refuses every session it is asked for: enough to see
// whether a program asks it, without a share dialog. The desktop's own bus
// cannot serve: its real portal holds the name once any Qt program asked
// it for settings. KWin's name is held there too, as KWin holds it on the
// desktop's bus; KWin's Wayland side stays the real one. It serves on a
// thread of its own until destroyed.
class FakePortal {
 public:
  FakePortal();
  ~FakePortal();
  FakePortal(const FakePortal&) = delete;
  FakePortal& operator=(const FakePortal&) = delete;

  // True once it owns the portal's name; else Error says why.
  bool Ready() const { return m_ready; }
  // The bus's address, for DBUS_SESSION_BUS_ADDRESS.
  const std::string& Address() const { return m_address; }
  const std::string& Error() const { return m_error; }
  // How many sessions it was asked for (and refused).
  int SessionsAsked() const { return m_sessionsAsked.load(); }

 private:
  bool StartBus();
  void Serve();
  bool Own(const char* name);

  std::atomic<int> m_sessionsAsked{0};
  std::atomic<bool> m_ready{false};
  std::string m_error;
  std::string m_folder;
  std::string m_address;
  int m_busPid = -1;
  _GMainContext* m_context = nullptr;
  _GMainLoop* m_loop = nullptr;
  _GDBusConnection* m_connection = nullptr;
  std::thread m_thread;
};

}  // namespace brellix::test
