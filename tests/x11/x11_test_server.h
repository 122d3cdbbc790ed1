#pragma once

// Test helpers for the X11 services: a private Xvfb server, so a test owns
// its screen and pointer even while other tests run on the shared session,
// and a window painted with known pixels.

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace brellix::test {

// An Xvfb on a free display for the life of the object.
class PrivateXServer {
 public:
  // `screen` as Xvfb's -screen takes it, e.g. "640x480x24"; `extraArgs`
  // come last, so "-extension NAME" there takes an extension away.
  explicit PrivateXServer(const std::string& screen,
                          const std::vector<std::string>& extraArgs = {});
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  bool Started() const { return !m_name.empty(); }
  // The display name (":N"), or the reason it did not start.
  const std::string& Name() const { return m_name; }
  const std::string& Error() const { return m_error; }

  // Ends the server at once with `signal` (a crash or a shutdown of the
  // desktop) and waits until it is gone; the name stays as it was.
  void KillServer(int signal);

 private:
  pid_t m_pid = -1;
  std::string m_name;
  std::string m_error;
};

// An override-redirect window at an exact root position, mapped and exposed.
// A managed one instead goes through the window manager, which frames it
// and may place it elsewhere, and stacks it below the windows raised after it.
class TestWindow {
 public:
  TestWindow(::Display* display, int x, int y, int width, int height, long eventMask = 0,
             bool managed = false);
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  ::Window Id() const { return m_window; }
  // Paints every pixel with `color(x, y)` (0xRRGGBB) on a TrueColor visual
  // of 8 bits a channel.
  void PaintTrueColor24(const std::function<uint32_t(int, int)>& color);
  // Fills a rectangle of the window with the server's nearest match of
  // `rgb`; answers the colour the server actually shows (0xRRGGBB).
  uint32_t FillNearest(int x, int y, int width, int height, uint32_t rgb);

 private:
  ::Display* m_display;
  ::Window m_window = 0;
  int m_width;
  int m_height;
};

// Waits up to a few seconds for the next event of the window; false when none
// came (so a lost event fails the test instead of hanging it).
bool NextEvent(::Display* display, ::Window window, ::XEvent& event);

}  // namespace brellix::test
