#pragma once

// Test helpers for the desktops that place windows themselves (headless
// mutter of scripts/gnomesession.sh, headless KWin of scripts/kdesession.sh):
// an independent frame of the screen through GStreamer's PipeWire source or a
// PPM file, the wayland_target window wherever the desktop placed it, and
// programs run with their output caught.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ScreenCapture.h"
#include "tests/wayland/wayland_session.h"

namespace brellix::test {

// One frame of the PipeWire node through gst-launch's pipewiresrc, as a
// picture of `width` x `height`; false with `error` set when GStreamer fails.
bool PipeWireSourceFrame(uint32_t node, int width, int height, Picture& picture,
                         std::string& error);

// Where the top-left pixel of the wayland_target window lies in `picture`;
// false when the window is not in it.
bool FindTargetWindow(const Picture& picture, int& x, int& y);

// The grab of a rectangle as a picture; empty when the grab failed.
Picture GrabPicture(platform::IScreenCapture& screen, int left, int top, int width, int height);
// Where the screen shows the wayland_target window steadily (the same place
// in two grabs in a row); false when it does not show within seconds.
bool LocateTargetWindow(platform::IScreenCapture& screen, int& x, int& y);
// Waits until the screen shows no wayland_target window, so that no test
// finds the window of the test before.
void AwaitNoTargetWindow(platform::IScreenCapture& screen);

// A binary PPM file as a picture; false when it is not one.
bool ReadPpmFile(const std::string& path, Picture& picture);

// The wayland_target window, without decorations of its own, for the life
// of the object. The desktop places it: find it in a picture of the screen.
class DesktopTarget {
 public:
  DesktopTarget(const std::string& appId, int width, int height);
  ~DesktopTarget();
  DesktopTarget(const DesktopTarget&) = delete;
  DesktopTarget& operator=(const DesktopTarget&) = delete;

  // True once the window has painted; otherwise `Error` says what is missing.
  bool Ready() const { return m_ready; }
  const std::string& Error() const { return m_error; }
  // The next line the window reports within `timeoutMs`; empty when none.
  std::string NextLine(int timeoutMs = 3000);
  // Every line that arrives within `timeoutMs` of quiet.
  std::vector<std::string> LinesUntilQuiet(int timeoutMs = 700);

 private:
  pid_t m_pid = -1;
  int m_output = -1;
  std::string m_pending;
  bool m_ready = false;
  std::string m_error;
};

// A program's exit status and what it printed.
struct Outcome {
  int Status = -1;
  std::string Out;
  std::string Err;
};
Outcome RunProgram(const std::vector<std::string>& argv);

}  // namespace brellix::test
