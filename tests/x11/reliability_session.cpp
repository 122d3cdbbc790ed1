/*
 * Starts an X server, then openbox and optionally trayer as child processes, and keeps the
 * constructor waiting until they show up on the display. A failure is recorded in m_error, which
 * Started() tests, rather than thrown. The process ids from Spawn stay in the object so that the
 * destructor can signal and reap them before the server member is destroyed.
 */
#include "tests/x11/reliability_session.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace brellix::test {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStartWait = std::chrono::seconds(20);

// Blocks until the child has exited, with no time limit. The guard matters because kill() with 0
// or -1 would signal a whole group of processes; resetting pid to -1 makes a second call do
// nothing.
void Stop(pid_t& pid, int signal) {
  if (pid <= 0) return;
  kill(pid, signal);
  int status = 0;
  waitpid(pid, &status, 0);
  pid = -1;
}

}  // namespace

ReliabilitySession::ReliabilitySession(const std::string& size, Tray tray)
    : m_server(size + "x24") {
  // Both process ids are still -1 here, so the destructor has nothing to stop.
  if (!m_server.Started()) {
    m_error = m_server.Error();
    return;
  }
  const char* const windowManager[] = {"openbox", "--sm-disable", nullptr};
  m_windowManager = Spawn(windowManager);
  const bool withTray = tray == Tray::kShown;
  if (withTray) {
    const char* const trayer[] = {
        "trayer",   "--edge", "top",           "--align", "right",         "--widthtype", "request",
        "--height", "24",     "--SetDockType", "true",    "--transparent", "false",       nullptr};
    m_tray = Spawn(trayer);
  }
  if (!WaitForDesktop(withTray)) m_error = "openbox or trayer did not come up on " + Name();
}

ReliabilitySession::~ReliabilitySession() {
  Stop(m_tray, SIGTERM);
  Stop(m_windowManager, SIGTERM);
}

// A failed fork returns -1, which Stop skips. A failed exec is not reported here: it shows only
// when WaitForDesktop times out.
pid_t ReliabilitySession::Spawn(const char* const* argv) {
  // The child's environment is made here: between fork and exec only
  // async-signal-safe calls are allowed.
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::strncmp(*variable, "DISPLAY=", 8) != 0) variables.emplace_back(*variable);
  }
  variables.push_back("DISPLAY=" + Name());
  std::vector<char*> envp;
  // These pointers reach into the strings, so variables must not change from here on.
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    const int devNull = open("/dev/null", O_RDWR);
    if (devNull >= 0) {
      dup2(devNull, STDIN_FILENO);
      dup2(devNull, STDOUT_FILENO);
      dup2(devNull, STDERR_FILENO);
    }
    execvpe(argv[0], const_cast<char* const*>(argv), envp.data());
    // Unlike exit(), this neither runs the parent's exit handlers nor flushes its copied stdio
    // buffers.
    _exit(127);
  }
  return pid;
}

bool ReliabilitySession::WaitForDesktop(bool withTray) {
  Display* display = XOpenDisplay(Name().c_str());
  if (display == nullptr) return false;
  const Window root = DefaultRootWindow(display);
  const Atom wmCheck = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  const Atom traySelection = XInternAtom(display, "_NET_SYSTEM_TRAY_S0", False);
  bool ready = false;
  const auto deadline = Clock::now() + kStartWait;
  while (!ready && Clock::now() < deadline) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // A missing property also returns Success, with zero items, hence the second test.
    const bool managed = XGetWindowProperty(display, root, wmCheck, 0, 1, False, AnyPropertyType,
                                            &type, &format, &items, &after, &data) == Success &&
                         items > 0;
    if (data != nullptr) XFree(data);
    ready = managed && (!withTray || XGetSelectionOwner(display, traySelection) != 0);
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  XCloseDisplay(display);
  return ready;
}

}  // namespace brellix::test
