/*
 * Drives a running sway session for the tests through its command line tools and a helper program
 * that shows a window. Commands go through a shell to swaymsg and grim; window places are read
 * from sway's JSON tree and pixels from a temporary PPM file. Pictures from grim and from the
 * program's own grabs are both turned into top-down rows of 0xRRGGBB, so they compare directly. A
 * target window is set up in a fixed order: placement rule, process start, its "ready" line, then
 * polling until sway and grim both show it. After that its standard output is a pipe of event
 * lines, read with time limits.
 */
#include "tests/wayland/wayland_session.h"

#include "tests/wayland/WaylandTarget.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

// Handed to posix_spawn, so the target window inherits the variables that lead it to this Wayland
// session.
extern char** environ;

namespace brellix::test {

namespace {

// The rectangle sway gives the window of `appId` (and `title`, unless
// empty), searched through the tree.
bool FindRect(const QJsonObject& node, const QString& appId, const QString& title,
              WindowRect& found) {
  // Depth first, and the first match wins, so two windows with one app id are told apart by title
  // alone. A node without an app_id reads as an empty string, which a non-empty appId does not
  // match.
  if (node.value(QStringLiteral("app_id")).toString() == appId &&
      (title.isEmpty() || node.value(QStringLiteral("name")).toString() == title)) {
    const QJsonObject rect = node.value(QStringLiteral("rect")).toObject();
    found.X = rect.value(QStringLiteral("x")).toInt();
    found.Y = rect.value(QStringLiteral("y")).toInt();
    found.Width = rect.value(QStringLiteral("width")).toInt();
    found.Height = rect.value(QStringLiteral("height")).toInt();
    return true;
  }
  // Sway lists floating windows apart from tiled ones. The placement rules make the test windows
  // float, so a search of "nodes" alone would miss them.
  for (const char* key : {"nodes", "floating_nodes"}) {
    for (const QJsonValue child : node.value(QLatin1String(key)).toArray()) {
      if (FindRect(child.toObject(), appId, title, found)) return true;
    }
  }
  return false;
}

bool ReadPpm(const std::string& path, Picture& picture) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> picture.Width >> picture.Height >> maxValue;
  // One whitespace byte separates the header from the pixels, and >> leaves it unread. Without
  // this step each colour byte would be shifted by one.
  in.get();
  if (!in || magic != "P6" || maxValue != 255 || picture.Width <= 0 || picture.Height <= 0) {
    return false;
  }
  std::vector<unsigned char> rgb(static_cast<size_t>(picture.Width) * picture.Height * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  if (!in) return false;
  picture.Pixels.resize(static_cast<size_t>(picture.Width) * picture.Height);
  for (size_t i = 0; i < picture.Pixels.size(); ++i) {
    // Bytes 12, 34, 56 (hex) become 0x123456.
    picture.Pixels[i] = uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
  }
  return true;
}

}  // namespace

// Runs the command to its end and returns its standard output. The status, if wanted, is the exit
// code, or -1 when the pipe could not be opened or the command did not exit normally.
std::string Shell(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    if (status != nullptr) *status = -1;
    return output;
  }
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  const int result = pclose(pipe);
  if (status != nullptr) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return output;
}

bool Sway(const std::string& command) {
  int status = 0;
  // Single quotes keep the double quotes and brackets of a sway rule from the shell, so the
  // command itself must hold no single quote.
  Shell("swaymsg -q '" + command + "' 2>&1", &status);
  return status == 0;
}

namespace {

// grim with `arguments`, its picture read back.
bool RunGrim(const std::string& arguments, Picture& picture, std::string& error) {
  char path[] = "/tmp/brellix-grim-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    error = "no temporary file";
    return false;
  }
  // Only the unique name is needed: grim opens the path itself.
  close(fd);
  int status = 0;
  const std::string said = Shell("grim -t ppm " + arguments + " " + path + " 2>&1", &status);
  const bool read = status == 0 && ReadPpm(path, picture);
  // Removed whether or not the picture could be read.
  unlink(path);
  if (!read) error = "grim failed: " + said;
  return read;
}

}  // namespace

bool Grim(int x, int y, int width, int height, Picture& picture, std::string& error) {
  std::ostringstream geometry;
  // Gives for example -g '10,20 30x40', quoted because of the space. The region is in logical
  // pixels, so at scale 2 a 2 x 2 region comes back as a 4 x 4 picture.
  geometry << "-g '" << x << ',' << y << ' ' << width << 'x' << height << "'";
  return RunGrim(geometry.str(), picture, error);
}

bool GrimOutput(Picture& picture, std::string& error) {
  return RunGrim("", picture, error);
}

bool FindWindow(const std::string& appId, const std::string& title, WindowRect& rect) {
  // The tree is fetched anew at each call, so callers can poll. If swaymsg gives no JSON the
  // object is empty, the search finds nothing and rect keeps its old values.
  const QJsonObject tree =
      QJsonDocument::fromJson(QByteArray::fromStdString(Shell("swaymsg -r -t get_tree"))).object();
  return FindRect(tree, QString::fromStdString(appId), QString::fromStdString(title), rect);
}

Picture FromRows(const std::vector<uint8_t>& bits, int width, int height, int lineBytes) {
  Picture picture;
  picture.Width = width;
  picture.Height = height;
  picture.Pixels.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    // The rows lie bottom-up, as in a BMP: with height 3, the picture's row 0 is read from row 2
    // of the bits. Within a row the bytes are blue, green, red.
    const uint8_t* row = bits.data() + static_cast<size_t>(height - 1 - y) * lineBytes;
    for (int x = 0; x < width; ++x) {
      picture.Pixels[static_cast<size_t>(y) * width + x] =
          uint32_t{row[3 * x + 2]} << 16 | uint32_t{row[3 * x + 1]} << 8 | row[3 * x];
    }
  }
  return picture;
}

TargetProcess::TargetProcess(const std::string& appId, int x, int y, int width, int height) {
  std::ostringstream rule;
  rule << "for_window [app_id=\"^" << appId << "$\"] \"floating enable, move absolute position "
       << x << ' ' << y << '"';
  // The rule must be in place before the window appears, as sway applies for_window when a window
  // is mapped.
  if (!Sway(rule.str())) {
    m_error = "sway refused the placement rule";
    return;
  }
  if (!Start(appId, width, height)) return;
  // Mapped, placed and on the screen: sway shows it at its place, and
  // grim's picture of its corner shows its first pixels (each as a block of
  // scale x scale screen pixels).
  for (int i = 0; i < 100; ++i) {
    WindowRect rect;
    Picture corner;
    std::string error;
    // Grim runs only once the place and size are right. The last pixel of its picture belongs to
    // the window's pixel (1, 1) at any whole scale: at scale 2 it is (3, 3) of 4 x 4.
    if (FindWindow(appId, {}, rect) && rect.X == x && rect.Y == y && rect.Width == width &&
        rect.Height == height && Grim(x, y, 2, 2, corner, error) &&
        corner.At(0, 0) == WaylandTargetPixel(0, 0) &&
        corner.At(corner.Width - 1, corner.Height - 1) == WaylandTargetPixel(1, 1)) {
      m_ready = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  WindowRect rect;
  std::ostringstream seen;
  seen << "sway does not show the target window at its place";
  if (FindWindow(appId, {}, rect)) {
    seen << ": it is at " << rect.X << ", " << rect.Y << ", " << rect.Width << " x " << rect.Height;
  }
  Picture corner;
  std::string error;
  if (Grim(x, y, 2, 2, corner, error)) {
    seen << "; its corner shows" << std::hex;
    for (uint32_t pixel : corner.Pixels) seen << ' ' << pixel;
  }
  m_error = seen.str();
}

bool TargetWindowProgram::Start(const std::string& appId, int width, int height) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    m_error = "no pipe";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // O_CLOEXEC closes the pipe's own descriptors in the child, while the copy made here as its
  // standard output stays open.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  const std::string w = std::to_string(width);
  const std::string h = std::to_string(height);
  const char* path = BRELLIX_WAYLAND_TARGET_PATH;
  char* argv[] = {const_cast<char*>(path), const_cast<char*>(appId.c_str()),
                  const_cast<char*>(w.c_str()), const_cast<char*>(h.c_str()), nullptr};
  const int spawned = posix_spawn(&m_pid, path, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, a read reports the end of the output once the child is
  // gone, instead of waiting for the time limit.
  close(pipeFds[1]);
  m_output = pipeFds[0];
  if (spawned != 0) {
    // Keeps the destructor from signalling a process that was not started; the read end is already
    // in m_output and is closed there.
    m_pid = -1;
    m_error = "cannot start the target window";
    return false;
  }
  if (NextLine(10000) != "ready") {
    m_error = "the target window did not paint";
    return false;
  }
  return true;
}

TargetWindowProgram::~TargetWindowProgram() {
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    // Waits without a limit for the process to end, so no zombie stays behind.
    waitpid(m_pid, nullptr, 0);
  }
  if (m_output >= 0) close(m_output);
}

std::string TargetWindowProgram::NextLine(int timeoutMs) {
  // One deadline covers the whole call, however many reads a line takes. An empty result means
  // timeout, end of output, an error or a blank line; the caller cannot tell which.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const size_t end = m_pending.find('\n');
    if (end != std::string::npos) {
      std::string line = m_pending.substr(0, end);
      m_pending.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0 || m_output < 0) return {};
    pollfd pfd{m_output, POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(left)) <= 0) return {};
    char buffer[512];
    const ssize_t got = read(m_output, buffer, sizeof buffer);
    if (got <= 0) return {};
    // A read may bring part of a line or several lines; what is not returned now stays in
    // m_pending for the next call.
    m_pending.append(buffer, static_cast<size_t>(got));
  }
}

std::vector<std::string> TargetWindowProgram::LinesUntilQuiet(int timeoutMs) {
  std::vector<std::string> lines;
  // The time limit starts afresh for each line, so it measures the silence after the last one, not
  // the whole wait.
  for (std::string line; !(line = NextLine(timeoutMs)).empty();) lines.push_back(line);
  return lines;
}

}  // namespace brellix::test
