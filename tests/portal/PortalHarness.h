#pragma once

// The test side of the desktop portal's tests on headless gnome-shell: a
// filtered session bus that shows a program the portal alone, programs run
// in the background, and the user's own hand on the desktop (input and a
// view of the screen through mutter's remote desktop, never the program's).

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gnome/MutterScreen.h"
#include "platform/gnome/MutterSession.h"
#include "tests/gnome/gnome_session.h"

namespace brellix::test {

// xdg-dbus-proxy in front of the session bus, letting through the desktop
// portal and nothing else, as a sandbox does: mutter's own services are
// absent on it.
class PortalOnlyBus {
 public:
  PortalOnlyBus();
  ~PortalOnlyBus();
  PortalOnlyBus(const PortalOnlyBus&) = delete;
  PortalOnlyBus& operator=(const PortalOnlyBus&) = delete;
  bool Ready() const { return !m_address.empty(); }
  const std::string& Address() const { return m_address; }
  const std::string& Error() const { return m_error; }

 private:
  pid_t m_pid = -1;
  std::string m_socket;
  std::string m_address;
  std::string m_error;
};

// A program running in the background, with its output caught; ended
// (SIGKILL) if still running when the object goes.
class Background {
 public:
  // `env` entries ("NAME=value") replace or add to this process's environment.
  Background(const std::vector<std::string>& argv, const std::vector<std::string>& env);
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  bool Started() const { return m_pid > 0; }
  // True once it ended (within `timeoutMs`), with its outcome in `outcome`.
  bool Wait(int timeoutMs, Outcome& outcome);

 private:
  pid_t m_pid = -1;
  std::string m_out;
  std::string m_err;
};

// The user at gnome-shell: sees the screen and clicks, through a
// remote-desktop session of mutter's own.
class ShellUser {
 public:
  ShellUser();
  bool Ready() const { return m_screen != nullptr; }
  const std::string& Error() const { return m_error; }
  Picture Screen();
  platform::IScreenCapture& ScreenCapture() { return *m_screen; }
  bool Click(int x, int y);

  // gnome-shell starts in its overview: a click on the workspace's
  // background leaves it, so that windows show as they are.
  bool LeaveOverview();
  // Where the share dialog of xdg-desktop-portal-gnome shows its Share
  // button (the only solid block of the accent colour); false while no
  // dialog shows.
  bool FindShareButton(int& x, int& y);
  // Answers the remote-desktop share dialog as a user does: switches "Allow
  // Remote Interaction" on, then presses Share (or Cancel). The monitor is
  // chosen already (the only one). False with `error` when the dialog does
  // not show within `timeoutMs` or does not take the answer.
  bool AnswerShareDialog(bool share, int timeoutMs, std::string& error);

 private:
  std::shared_ptr<platform::MutterSession> m_session;
  std::unique_ptr<platform::MutterScreen> m_screen;
  std::string m_error;
};

// Writes a picture as a binary PPM file (for looking at a failure).
void WritePpm(const Picture& picture, const std::string& path);

}  // namespace brellix::test
