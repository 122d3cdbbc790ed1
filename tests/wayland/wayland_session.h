#pragma once

// Test helpers for the Wayland services on the headless sway of
// scripts/waylandsession.sh: sway's own commands, grim's picture of a
// rectangle, and the wayland_target window placed by a sway rule.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brellix::test {

// Runs a shell command; answers its standard output, and its exit status in
// `status` when given.
std::string Shell(const std::string& command, int* status = nullptr);
// One sway command through swaymsg; true when sway carried it out.
bool Sway(const std::string& command);

// Where sway shows the window of `appId` whose title is `title` (any title
// when empty); false while no such window is mapped.
struct WindowRect {
  int X = 0, Y = 0, Width = 0, Height = 0;
};
bool FindWindow(const std::string& appId, const std::string& title, WindowRect& rect);

// A picture of 0xRRGGBB pixels, top row first.
struct Picture {
  int Width = 0;
  int Height = 0;
  std::vector<uint32_t> Pixels;
  uint32_t At(int x, int y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
};

// grim's capture of the rectangle of the layout; false with `error` set when
// grim fails.
bool Grim(int x, int y, int width, int height, Picture& picture, std::string& error);
// grim's capture of the whole layout at the largest output scale.
bool GrimOutput(Picture& picture, std::string& error);
// The 24-bit bottom-up rows of a grab (lineBytes per row) as a picture.
Picture FromRows(const std::vector<uint8_t>& bits, int width, int height, int lineBytes);

// The wayland_target program for the life of the object: started with an
// app_id and a size, and read line by line (what the window reports).
class TargetWindowProgram {
 public:
  TargetWindowProgram(const TargetWindowProgram&) = delete;
  TargetWindowProgram& operator=(const TargetWindowProgram&) = delete;

  // True once the window is ready for the test; otherwise `Error` says what
  // is missing.
  bool Ready() const { return m_ready; }
  const std::string& Error() const { return m_error; }
  // The next line the window reports within `timeoutMs`; empty when none.
  std::string NextLine(int timeoutMs = 3000);
  // Every line that arrives within `timeoutMs` of quiet.
  std::vector<std::string> LinesUntilQuiet(int timeoutMs = 700);

 protected:
  TargetWindowProgram() = default;
  ~TargetWindowProgram();
  // Starts the window and waits until it says it has painted; false with
  // the error set otherwise.
  bool Start(const std::string& appId, int width, int height);

  bool m_ready = false;
  std::string m_error;

 private:
  pid_t m_pid = -1;
  int m_output = -1;
  std::string m_pending;
};

// The wayland_target window, placed at (x, y) by a sway rule made for its
// app_id; ready once sway shows it there.
class TargetProcess : public TargetWindowProgram {
 public:
  TargetProcess(const std::string& appId, int x, int y, int width, int height);
};

}  // namespace brellix::test
