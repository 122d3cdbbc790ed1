#pragma once

// The connection to a Wayland compositor shared by the desktop services, with
// the globals they use: shared memory, the seat, the outputs, and the wlroots
// screen-capture and virtual-pointer managers.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_shm;
struct wl_seat;
struct wl_output;
struct zwlr_screencopy_manager_v1;
struct zwlr_virtual_pointer_manager_v1;

namespace brellix::platform {

// One output as the compositor describes it.
struct WaylandOutput {
  uint32_t Name = 0;  // its registry name
  ::wl_output* Proxy = nullptr;
  int32_t X = 0;  // layout position, in logical pixels
  int32_t Y = 0;
  int32_t ModeWidth = 0;  // the current mode: the output's buffer pixels
  int32_t ModeHeight = 0;
  int32_t Transform = 0;  // a wl_output transform
  int32_t Scale = 1;
  bool Described = false;  // its first "done" has arrived
  bool Gone = false;       // the compositor removed it

  // The output's size in screen pixels, as the user sees it: the mode,
  // turned by the transform.
  int32_t PixelWidth() const;
  int32_t PixelHeight() const;
};

class WaylandDisplay {
 public:
  // Connects to `name` (a socket name or path; empty means $WAYLAND_DISPLAY)
  // and reads the globals and the outputs' descriptions. On failure the
  // result is empty and `error` says why in one line.
  static std::shared_ptr<WaylandDisplay> Connect(const std::string& name, std::string& error);

  ~WaylandDisplay();
  WaylandDisplay(const WaylandDisplay&) = delete;
  WaylandDisplay& operator=(const WaylandDisplay&) = delete;

  ::wl_display* Handle() const { return m_display; }
  ::wl_shm* Shm() const { return m_shm; }
  ::wl_seat* Seat() const { return m_seat; }
  ::zwlr_screencopy_manager_v1* Screencopy() const { return m_screencopy; }
  uint32_t ScreencopyVersion() const { return m_screencopyVersion; }
  ::zwlr_virtual_pointer_manager_v1* VirtualPointers() const { return m_virtualPointers; }
  uint32_t VirtualPointersVersion() const { return m_virtualPointersVersion; }

  // True when the compositor offers what the clicker needs: screen capture,
  // virtual pointers, shared memory and an output.
  bool OffersClickerProtocols() const;

  // The primary output: the one at layout position (0, 0), else the first
  // one announced; null when none is left.
  const WaylandOutput* Primary() const;

  // Sends what is queued and handles the compositor's events until `done`
  // holds, the connection breaks or `timeoutMs` passes. True when `done`
  // holds.
  bool DispatchUntil(const std::function<bool()>& done, int timeoutMs);
  // Handles whatever the compositor has sent so far, without waiting.
  void DispatchPending();
  // A round trip: every request so far has been handled by the compositor
  // and every event it sent in answer has been handled here.
  bool Roundtrip(int timeoutMs);
  // True once the connection has failed (the compositor went away, or a
  // protocol error); every later request is void.
  bool Broken() const;

  // The registry's events; public only for its listener table.
  static void OnGlobalForListener(void* data, ::wl_registry* registry, uint32_t name,
                                  const char* interface, uint32_t version);
  static void OnGlobalRemoveForListener(void* data, ::wl_registry* registry, uint32_t name);

 private:
  explicit WaylandDisplay(::wl_display* display);
  bool ReadGlobals(std::string& error);

  void AddOutput(uint32_t name, uint32_t version);

  ::wl_display* m_display = nullptr;
  ::wl_registry* m_registry = nullptr;
  ::wl_shm* m_shm = nullptr;
  ::wl_seat* m_seat = nullptr;
  ::zwlr_screencopy_manager_v1* m_screencopy = nullptr;
  uint32_t m_screencopyVersion = 0;
  ::zwlr_virtual_pointer_manager_v1* m_virtualPointers = nullptr;
  uint32_t m_virtualPointersVersion = 0;
  // Stable addresses: the output listeners keep pointers to them.
  std::vector<std::unique_ptr<WaylandOutput>> m_outputs;
};

}  // namespace brellix::platform
