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
class DesktopTarget : public TargetWindowProgram {
 public:
  DesktopTarget(const std::string& appId, int width, int height);
};

// A program's exit status and what it printed.
struct Outcome {
  int Status = -1;
  std::string Out;
  std::string Err;
};
Outcome RunProgram(const std::vector<std::string>& argv);

}  // namespace brellix::test
