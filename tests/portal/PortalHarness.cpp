/*
 * Sets up a session bus filtered down to the desktop portal, runs background programs with their
 * output captured, and answers GNOME's share dialog by looking at the screen and clicking. Both
 * kinds of child process start through one spawn helper, and the object that started a child ends
 * and reaps it. The dialog side uses one Mutter session for pointer input and screen grabs, so
 * that session has to start first. Answering is a cycle of grabbing the screen, finding the
 * accent-coloured button, clicking relative to it and, when sharing, grabbing again to see that
 * the switch turned.
 */
#include "tests/portal/PortalHarness.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/Pointer.h"

extern char** environ;

namespace brellix::test {

namespace {

using namespace std::chrono_literals;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// mkstemp fills in the X's inside the string and creates the file, which stays behind closed and
// empty; whoever takes the path has to unlink it.
std::string TempFile(const char* stem) {
  std::string path = std::string("/tmp/") + stem + "-XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd >= 0) close(fd);
  return path;
}

// Starts a program found through PATH, with this process's environment overlaid by the NAME=value
// entries of env and its two output streams sent to files. Returns -1 when the start fails;
// otherwise the caller owns the pid and must wait for it.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& out, const std::string& err) {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& change : env) {
      // The name keeps its equals sign, so a change "A=1" compares as "A=" and drops an inherited
      // "A=0" but leaves "AB=2" alone.
      const auto name = change.substr(0, change.find('=') + 1);
      replaced = replaced || entry.compare(0, name.size(), name) == 0;
    }
    if (!replaced) environment.push_back(entry);
  }
  environment.insert(environment.end(), env.begin(), env.end());
  // The pointers go into the strings of environment, so they are gathered only after its last
  // insertion; a later reallocation would leave them dangling.
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

PortalOnlyBus::PortalOnlyBus() {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (bus == nullptr || runtime == nullptr) {
    m_error = "no session bus to filter";
    return;
  }
  m_socket = std::string(runtime) + "/brellix-portal-only-" + std::to_string(getpid());
  // A socket left under the same pid would satisfy the wait below before the new proxy had made
  // its own.
  unlink(m_socket.c_str());
  const std::string log = std::string(runtime) + "/xdg-dbus-proxy.log";
  m_pid =
      Spawn({"xdg-dbus-proxy", bus, m_socket, "--filter", "--talk=org.freedesktop.portal.Desktop"},
            {}, log, log);
  if (m_pid <= 0) {
    m_error = "xdg-dbus-proxy does not start";
    return;
  }
  // The socket's appearance is the sign that the proxy is up: up to 100 looks, 50 ms apart, about
  // five seconds. The address is set only after that, so it stays unset on every failure path.
  struct stat info {};
  for (int i = 0; i < 100 && stat(m_socket.c_str(), &info) != 0; ++i)
    std::this_thread::sleep_for(50ms);
  if (stat(m_socket.c_str(), &info) != 0) {
    m_error = "xdg-dbus-proxy made no socket: " + ReadFile(log);
    return;
  }
  m_address = "unix:path=" + m_socket;
}

PortalOnlyBus::~PortalOnlyBus() {
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  if (!m_socket.empty()) unlink(m_socket.c_str());
}

Background::Background(const std::vector<std::string>& argv, const std::vector<std::string>& env)
    : m_out(TempFile("brellix-bg-out")), m_err(TempFile("brellix-bg-err")) {
  m_pid = Spawn(argv, env, m_out, m_err);
}

Background::~Background() {
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  unlink(m_out.c_str());
  unlink(m_err.c_str());
}

// Polls for the child's exit without blocking, so the timeout holds to within one 50 ms sleep. On
// a timeout it returns false and leaves the child running, and a later call may still collect it.
bool Background::Wait(int timeoutMs, Outcome& outcome) {
  if (m_pid <= 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(m_pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  if (done != m_pid) return false;
  // The pid is reaped and the system may reuse it, so the destructor must not signal it. A further
  // Wait returns false.
  m_pid = -1;
  // A child ended by a signal has no exit code and reports -1.
  outcome.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.Out = ReadFile(m_out);
  outcome.Err = ReadFile(m_err);
  return true;
}

ShellUser::ShellUser() {
  m_session = platform::MutterSession::Start(m_error);
  if (m_session) m_screen = platform::MutterScreen::Create(m_session, m_error);
}

Picture ShellUser::Screen() {
  return GrabPicture(*m_screen, 0, 0, m_screen->ScreenWidth(), m_screen->ScreenHeight());
}

bool ShellUser::Click(int x, int y) {
  // Into place with a small approach, as a hand moves, then a press.
  if (!m_session->MovePointer(x - 4, y - 3)) return false;
  std::this_thread::sleep_for(100ms);
  if (!m_session->MovePointer(x, y)) return false;
  std::this_thread::sleep_for(200ms);
  constexpr int32_t kLeft = 272;
  return m_session->PressButton(kLeft, true) && m_session->PressButton(kLeft, false);
}

namespace {

// The accent colour of GNOME 48's default style (Adwaita's blue, #3584e4).
constexpr uint32_t kAccent = 0x3584e4;
// The dialog of xdg-desktop-portal-gnome 48 at its own size (outside the
// overview, scale 1), from the centre of its Share button: the Cancel button
// left of it, the "Allow Remote Interaction" switch below it.
constexpr int kCancelDx = -562, kCancelDy = 0;
// With the Share button's centre at 1000,500, Cancel is clicked at 438,500 and the switch at
// 972,634.
constexpr int kSwitchDx = -28, kSwitchDy = 134;

// Points outside the picture count as not accent, which also stops the edge walks in
// FindShareButton at the picture's border.
bool Accent(const Picture& picture, int x, int y) {
  return x >= 0 && y >= 0 && x < picture.Width && y < picture.Height && picture.At(x, y) == kAccent;
}

// The accent colour, also as the pointer's hover tints it.
bool Bluish(const Picture& picture, int x, int y) {
  if (x < 0 || y < 0 || x >= picture.Width || y >= picture.Height) return false;
  const uint32_t p = picture.At(x, y);
  const int r = static_cast<int>(p >> 16 & 0xff), g = static_cast<int>(p >> 8 & 0xff),
            b = static_cast<int>(p & 0xff);
  // The plain accent passes too: 0x3584e4 is red 53, green 132, blue 228.
  return r < 120 && g > 110 && g < 180 && b > 200;
}

}  // namespace

bool ShellUser::LeaveOverview() {
  // The workspace's background, away from the windows in its middle.
  return Click(400, 700);
}

// Scans every second pixel from the top left and takes the first solid accent block at least 40
// pixels wide, giving its centre. x and y stay untouched when none is found.
bool ShellUser::FindShareButton(int& x, int& y) {
  const Picture screen = Screen();
  for (int row = 0; row + 20 < screen.Height; row += 2) {
    for (int column = 0; column + 40 < screen.Width; column += 2) {
      if (!Accent(screen, column, row)) continue;
      // A block (the label's letters lie in its middle), not the thin
      // frame of the chosen monitor.
      bool solid = Accent(screen, column + 10, row + 8) && Accent(screen, column + 2, row + 14);
      for (int dx = 0; dx < 40 && solid; dx += 3) solid = Accent(screen, column + dx, row + 2);
      if (!solid) continue;
      // The hit may lie anywhere near the block's corner, so its edges are walked out from there:
      // left 900 and right 1019 give x = 959.
      int right = column, bottom = row;
      while (Accent(screen, right + 1, row + 4)) ++right;
      while (Accent(screen, column + 4, bottom + 1)) ++bottom;
      int left = column, top = row;
      while (Accent(screen, left - 1, row + 4)) --left;
      while (Accent(screen, column + 4, top - 1)) --top;
      x = (left + right) / 2;
      y = (top + bottom) / 2;
      return true;
    }
  }
  return false;
}

bool ShellUser::AnswerShareDialog(bool share, int timeoutMs, std::string& error) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int x = 0, y = 0;
  while (!FindShareButton(x, y)) {
    if (std::chrono::steady_clock::now() > deadline) {
      WritePpm(Screen(), "/tmp/brellix-portal-screen.ppm");
      error = "no share dialog showed (the screen: /tmp/brellix-portal-screen.ppm)";
      return false;
    }
    std::this_thread::sleep_for(200ms);
  }
  // The dialog settles (it comes with an animation).
  std::this_thread::sleep_for(1s);
  // The button is measured again because the first sighting may have caught it mid-animation, and
  // the clicks below are offsets from its centre.
  if (!FindShareButton(x, y)) {
    error = "the share dialog went away";
    return false;
  }
  if (!share) return Click(x + kCancelDx, y + kCancelDy);
  if (!Click(x + kSwitchDx, y + kSwitchDy)) {
    error = "mutter refused the harness's click";
    return false;
  }
  // The switch turns to the accent colour when on.
  bool on = false;
  // Looks for up to about two seconds. The pointer still rests on the switch, hence the looser
  // colour test, and one matching pixel among the 25 across is enough.
  for (int i = 0; i < 20 && !on; ++i) {
    std::this_thread::sleep_for(100ms);
    const Picture screen = Screen();
    for (int dx = -12; dx <= 12 && !on; ++dx)
      on = Bluish(screen, x + kSwitchDx + dx, y + kSwitchDy);
  }
  if (!on) {
    WritePpm(Screen(), "/tmp/brellix-portal-screen.ppm");
    error =
        "the switch \"Allow Remote Interaction\" did not turn on (the screen: "
        "/tmp/brellix-portal-screen.ppm)";
    return false;
  }
  return Click(x, y);
}

// Writes red, green, blue from each 0xRRGGBB pixel and drops the top byte: 0x3584e4 becomes the
// bytes 35 84 e4.
void WritePpm(const Picture& picture, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << picture.Width << " " << picture.Height << "\n255\n";
  for (const uint32_t pixel : picture.Pixels) {
    const char rgb[3] = {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8),
                         static_cast<char>(pixel)};
    out.write(rgb, 3);
  }
}

}  // namespace brellix::test
