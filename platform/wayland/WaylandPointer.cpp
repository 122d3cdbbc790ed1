#include "platform/wayland/WaylandPointer.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace brellix::platform {

// The shared button codes are the kernel's.
static_assert(LinuxButtonOf(MouseEventFlag::LeftDown).Code == BTN_LEFT);
static_assert(LinuxButtonOf(MouseEventFlag::RightDown).Code == BTN_RIGHT);
static_assert(LinuxButtonOf(MouseEventFlag::MiddleDown).Code == BTN_MIDDLE);

namespace {

// How long an event may take to reach the compositor before the program goes
// on regardless.
constexpr int kDeliveryTimeoutMs = 500;
// Absolute motion is given in sixteenths of a screen pixel (see SetCursorPos).
constexpr uint32_t kSubpixels = 16;

// Milliseconds of the monotonic clock, as input events count time.
uint32_t Now() {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

std::unique_ptr<WaylandPointer> WaylandPointer::Create(std::shared_ptr<WaylandDisplay> display,
                                                       std::string& error) {
  const WaylandOutput* primary = display->Primary();
  if (display->VirtualPointers() == nullptr || primary == nullptr) {
    error = "the Wayland compositor offers no virtual pointer on an output";
    return nullptr;
  }
  ::zwlr_virtual_pointer_v1* pointer = nullptr;
  if (display->VirtualPointersVersion() >= 2) {
    pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer_with_output(
        display->VirtualPointers(), display->Seat(), primary->Proxy);
  } else {
    // Older compositors span absolute motion over the whole layout; the
    // primary output is then at its origin whenever one sits at (0, 0).
    pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(display->VirtualPointers(),
                                                                     display->Seat());
  }
  const int32_t width = primary->PixelWidth();
  const int32_t height = primary->PixelHeight();
  std::unique_ptr<WaylandPointer> result(
      new WaylandPointer(std::move(display), pointer, width, height));
  if (!result->m_display->Roundtrip(kDeliveryTimeoutMs)) {
    error = "the Wayland compositor does not answer";
    return nullptr;
  }
  return result;
}

WaylandPointer::WaylandPointer(std::shared_ptr<WaylandDisplay> display,
                               ::zwlr_virtual_pointer_v1* pointer, int32_t width, int32_t height)
    : m_display(std::move(display)), m_pointer(pointer), m_width(width), m_height(height) {}

WaylandPointer::~WaylandPointer() {
  if (m_pointer != nullptr) zwlr_virtual_pointer_v1_destroy(m_pointer);
  m_display->Roundtrip(kDeliveryTimeoutMs);
}

bool WaylandPointer::SetCursorPos(int32_t x, int32_t y) {
  // Absolute motion reaches only the output: a point beyond it goes to the
  // nearest pixel on its edge.
  const int32_t px = std::clamp(x, 0, std::max(0, m_width - 1));
  const int32_t py = std::clamp(y, 0, std::max(0, m_height - 1));
  m_position = TPoint{px, py};
  if (m_display->Broken() || m_width <= 0 || m_height <= 0) return false;
  // The pointer lands a sixteenth of a pixel inside the pixel's top-left
  // corner, which the window sees as that whole pixel at every output scale.
  // On the corner itself the compositor's arithmetic (x / width * width in
  // floating point, then surface coordinates cut, not rounded, to 1/256 by
  // libwayland 1.23 and later) may put it just above or left of the pixel.
  zwlr_virtual_pointer_v1_motion_absolute(
      m_pointer, Now(), static_cast<uint32_t>(px) * kSubpixels + 1,
      static_cast<uint32_t>(py) * kSubpixels + 1, static_cast<uint32_t>(m_width) * kSubpixels,
      static_cast<uint32_t>(m_height) * kSubpixels);
  zwlr_virtual_pointer_v1_frame(m_pointer);
  return Deliver();
}

bool WaylandPointer::MouseEvent(MouseEventFlag flag) {
  const LinuxButtonEvent event = LinuxButtonOf(flag);
  if (m_display->Broken()) return false;
  zwlr_virtual_pointer_v1_button(
      m_pointer, Now(), event.Code,
      event.Pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
  zwlr_virtual_pointer_v1_frame(m_pointer);
  return Deliver();
}

bool WaylandPointer::Deliver() {
  // A round trip, so that the event has reached the compositor (and through
  // it the window) in the order it was made. A compositor gone or stuck
  // leaves the event undelivered, never the program waiting for long, and
  // the call answers false.
  return m_display->Roundtrip(kDeliveryTimeoutMs);
}

}  // namespace brellix::platform
