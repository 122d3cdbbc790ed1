#pragma once

// A tiny Wayland compositor for the failures that a real one cannot be made
// to show on demand: it offers shared memory, one output and the wlroots
// screen-capture and virtual-pointer managers, fills frames with known
// pixels in any buffer format, and can answer a capture with "failed" or
// take its output away. It runs on a thread of its own, on a socket of its
// own in XDG_RUNTIME_DIR.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct wl_display;
struct wl_event_loop;
struct wl_event_source;
struct wl_global;

namespace brellix::test {

class FakeCompositor {
 public:
  struct Settings {
    int32_t Width = 64;  // the output's mode
    int32_t Height = 48;
    std::vector<uint32_t> Formats;  // offered, in order; XRGB8888 when empty
    bool YInvert = false;           // frames come bottom row first
    bool FailCopies = false;        // every copy is answered with "failed"
  };

  explicit FakeCompositor(Settings settings);
  ~FakeCompositor();
  FakeCompositor(const FakeCompositor&) = delete;
  FakeCompositor& operator=(const FakeCompositor&) = delete;

  // The socket's name, for WAYLAND_DISPLAY; empty when it did not start.
  const std::string& SocketName() const { return m_socket; }
  // Takes the output away, as when a monitor is unplugged, and waits until
  // it is done.
  void RemoveOutput();
  // How many captures were asked for so far.
  int Captures() const { return m_captures.load(); }

  // The colour of pixel (x, y) of every frame, 0xRRGGBB.
  static uint32_t Pixel(int x, int y);

 private:
  void Run();
  void RunInLoop(void (*task)(FakeCompositor*));

  Settings m_settings;
  ::wl_display* m_display = nullptr;
  ::wl_global* m_output = nullptr;
  int m_wakeFd = -1;
  ::wl_event_source* m_wakeSource = nullptr;
  std::mutex m_taskMutex;
  void (*m_task)(FakeCompositor*) = nullptr;
  bool m_taskDone = false;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_captures{0};
  std::string m_socket;
  std::thread m_thread;

  friend struct FakeCompositorAccess;
};

}  // namespace brellix::test
