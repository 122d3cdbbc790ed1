/*
 * Gives desktop tests their evidence: pictures of the screen, the place of the target window in
 * them, and the output of helper programs. Pictures come from a GStreamer pipeline, a PPM file or
 * the screen service's own grab, and the pixels read from the first two are packed as 0xRRGGBB.
 * The window search compares a picture with the pattern of WaylandTargetPixel, and the waiting
 * helpers repeat grab and search until the window settles or is gone. Output of the programs run
 * here passes through temporary files that are unlinked once read.
 */
#include "tests/gnome/gnome_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "tests/wayland/WaylandTarget.h"

extern char** environ;

namespace brellix::test {

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string TempPath(const char* stem) {
  std::string path = std::string("/tmp/") + stem + "-XXXXXX";
  // mkstemp fills in the XXXXXX and creates the file, so the name stays reserved after the
  // descriptor is closed. RunProgram relies on that: it opens these paths without O_CREAT.
  const int fd = mkstemp(path.data());
  if (fd >= 0) close(fd);
  return path;
}

}  // namespace

bool PipeWireSourceFrame(uint32_t node, int width, int height, Picture& picture,
                         std::string& error) {
  const std::string path = TempPath("brellix-pwsrc");
  std::ostringstream command;
  // The pixels go to the file and the messages to standard output, so neither mixes with the
  // other; num-buffers=1 ends the pipeline after one frame.
  command << "gst-launch-1.0 -q pipewiresrc path=" << node
          << " num-buffers=1 ! videoconvert ! video/x-raw,format=BGRx,width=" << width
          << ",height=" << height << " ! filesink location=" << path << " 2>&1";
  int status = 0;
  const std::string said = Shell(command.str(), &status);
  const std::string bytes = ReadAll(path);
  unlink(path.c_str());
  const size_t expected = static_cast<size_t>(width) * height * 4;
  // A frame of 1920 x 1080 must be exactly 8294400 bytes, four to a pixel with no row padding. The
  // size check also keeps the loop below inside the buffer.
  if (status != 0 || bytes.size() != expected) {
    error = "pipewiresrc gave " + std::to_string(bytes.size()) + " bytes: " + said;
    return false;
  }
  picture.Width = width;
  picture.Height = height;
  picture.Pixels.resize(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < picture.Pixels.size(); ++i) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * i;
    // BGRx stores blue first: the bytes 10 20 30 00 (hex) become 0x302010.
    picture.Pixels[i] = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
  }
  return true;
}

bool ReadPpmFile(const std::string& path, Picture& picture) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> picture.Width >> picture.Height >> maxValue;
  // Takes the single whitespace byte after the maximum value. Skipping more could swallow pixel
  // bytes that happen to look like whitespace.
  in.get();
  if (!in || magic != "P6" || maxValue != 255 || picture.Width <= 0 || picture.Height <= 0 ||
      picture.Width > 1 << 15 || picture.Height > 1 << 15) {
    return false;
  }
  std::vector<unsigned char> rgb(static_cast<size_t>(picture.Width) * picture.Height * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  if (!in) return false;
  picture.Pixels.resize(static_cast<size_t>(picture.Width) * picture.Height);
  for (size_t i = 0; i < picture.Pixels.size(); ++i) {
    picture.Pixels[i] = uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
  }
  return true;
}

bool FindTargetWindow(const Picture& picture, int& x, int& y) {
  const uint32_t first = WaylandTargetPixel(0, 0);
  for (int row = 0; row + 8 < picture.Height; ++row) {
    for (int column = 0; column + 8 < picture.Width; ++column) {
      if (picture.At(column, row) != first) continue;
      bool all = true;
      // Compares the top row, the left column and the diagonal of an 8 x 8 corner, 21 pixels
      // beyond the first. The loop bounds above keep these reads inside the picture.
      for (int i = 1; i < 8 && all; ++i) {
        all = picture.At(column + i, row) == WaylandTargetPixel(i, 0) &&
              picture.At(column, row + i) == WaylandTargetPixel(0, i) &&
              picture.At(column + i, row + i) == WaylandTargetPixel(i, i);
      }
      if (all) {
        x = column;
        y = row;
        return true;
      }
    }
  }
  return false;
}

Picture GrabPicture(platform::IScreenCapture& screen, int left, int top, int width, int height) {
  // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets 16.
  const int lineBytes = (width * 3 + 3) / 4 * 4;
  std::vector<uint8_t> bits(static_cast<size_t>(lineBytes) * height, 0xaa);
  if (screen.Capture(left, top, width, height, bits.data(), lineBytes) !=
      platform::CaptureResult::Ok) {
    return {};
  }
  return FromRows(bits, width, height, lineBytes);
}

namespace {

bool FindOnScreen(platform::IScreenCapture& screen, int& x, int& y) {
  const Picture picture = GrabPicture(screen, 0, 0, screen.ScreenWidth(), screen.ScreenHeight());
  return !picture.Pixels.empty() && FindTargetWindow(picture, x, y);
}

}  // namespace

bool LocateTargetWindow(platform::IScreenCapture& screen, int& x, int& y) {
  // No window is found at -1, so a first sighting is never enough and a second at the same place
  // is needed.
  int lastX = -1, lastY = -1;
  for (int i = 0; i < 100; ++i) {
    if (FindOnScreen(screen, x, y)) {
      if (x == lastX && y == lastY) return true;
      lastX = x;
      lastY = y;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

void AwaitNoTargetWindow(platform::IScreenCapture& screen) {
  int x = 0, y = 0;
  // A failed grab also ends the wait, since FindOnScreen answers false for an empty picture.
  for (int i = 0; i < 50 && FindOnScreen(screen, x, y); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

DesktopTarget::DesktopTarget(const std::string& appId, int width, int height) {
  // Without decorations the window's first pixel is its picture's.
  setenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1", 1);
  m_ready = Start(appId, width, height);
}

Outcome RunProgram(const std::vector<std::string>& args) {
  const std::string out = TempPath("brellix-out");
  const std::string err = TempPath("brellix-err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_TRUNC, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_TRUNC, 0);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  Outcome outcome;
  // posix_spawn does not search PATH, so the first argument must be a path to the program.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // Status stays -1 when the program could not be started, and is also -1 when a signal ended
    // it.
    outcome.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  outcome.Out = ReadAll(out);
  outcome.Err = ReadAll(err);
  unlink(out.c_str());
  unlink(err.c_str());
  return outcome;
}

}  // namespace brellix::test
