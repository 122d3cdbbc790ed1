#pragma once

// A private X session for tests of the whole program: a private Xvfb of a
// chosen size, with openbox and (unless asked not to) a trayer tray on it, so that a
// test owns its screen, pointer and keyboard even while other tests run on
// the shared session. Everything it started ends with the object.

#include <sys/types.h>

#include <string>

#include "tests/x11/x11_test_server.h"

namespace brellix::test {

class ReliabilitySession {
 public:
  enum class Tray { kShown, kNone };
  // `size` as "WIDTHxHEIGHT"; the screen is 24 bits deep. With Tray::kNone
  // the desktop has no system tray, as GNOME by default.
  explicit ReliabilitySession(const std::string& size, Tray tray = Tray::kShown);
  ~ReliabilitySession();
  ReliabilitySession(const ReliabilitySession&) = delete;
  ReliabilitySession& operator=(const ReliabilitySession&) = delete;

  bool Started() const { return m_error.empty(); }
  // The display name (":N").
  const std::string& Name() const { return m_server.Name(); }
  // Why the session did not start.
  const std::string& Error() const { return m_error; }

  // Ends the X server at once with `signal` (a crash or a shutdown of the
  // desktop) and waits until it is gone.
  void KillServer(int signal) { m_server.KillServer(signal); }

 private:
  pid_t Spawn(const char* const* argv);
  bool WaitForDesktop(bool withTray);

  // Ends after the window manager and the tray, which the destructor stops.
  PrivateXServer m_server;
  pid_t m_windowManager = -1;
  pid_t m_tray = -1;
  std::string m_error;
};

}  // namespace brellix::test
