#include "platform/kde/KWinPointer.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

#include "fake-input-client-protocol.h"
#include "platform/kde/KWinScreen.h"

namespace brellix::platform {

namespace {

// Absolute motion came with the protocol's second version.
constexpr uint32_t kAbsoluteSince = 2;
// Where in a device pixel the pointer lands, from its top-left corner.
constexpr double kInsidePixel = 1.0 / 16;

}  // namespace

struct KWinPointerRegistry {
  static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                     uint32_t version) {
    auto* self = static_cast<KWinPointer*>(data);
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 &&
        self->m_input == nullptr) {
      self->m_inputVersion = std::min<uint32_t>(version, 4);
      self->m_input = static_cast<org_kde_kwin_fake_input*>(wl_registry_bind(
          registry, name, &org_kde_kwin_fake_input_interface, self->m_inputVersion));
    }
  }
  static void GlobalRemove(void*, wl_registry*, uint32_t) {}
};

namespace {
const wl_registry_listener kRegistryListener = {KWinPointerRegistry::Global,
                                                KWinPointerRegistry::GlobalRemove};
}  // namespace

bool KWinPointer::Offered() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return false;
  static const wl_registry_listener kListed = {
      [](void* listed, wl_registry*, uint32_t, const char* interface, uint32_t) {
        if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
          *static_cast<bool*>(listed) = true;
        }
      },
      [](void*, wl_registry*, uint32_t) {}};
  bool listed = false;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kListed, &listed);
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return answered && listed;
}

std::unique_ptr<KWinPointer> KWinPointer::Create(std::string& error) {
  std::unique_ptr<KWinPointer> pointer(new KWinPointer());
  pointer->m_display = wl_display_connect(nullptr);
  if (pointer->m_display == nullptr) {
    error = "no Wayland compositor answers";
    return nullptr;
  }
  pointer->m_registry = wl_display_get_registry(pointer->m_display);
  wl_registry_add_listener(pointer->m_registry, &kRegistryListener, pointer.get());
  if (wl_display_roundtrip(pointer->m_display) < 0) {
    error = "the Wayland compositor does not answer";
    return nullptr;
  }
  if (pointer->m_input == nullptr) {
    // KWin hides the protocol from programs it does not trust.
    error = KWinRefusalText("org_kde_kwin_fake_input", "X-KDE-Wayland-Interfaces");
    return nullptr;
  }
  if (pointer->m_inputVersion < kAbsoluteSince) {
    error = "KWin's fake input is too old to place the pointer";
    return nullptr;
  }
  if (!FindKWinPrimaryOutput(pointer->m_display, pointer->m_output, error)) return nullptr;
  org_kde_kwin_fake_input_authenticate(pointer->m_input, "Brellix",
                                       "clicks where it finds a picture on the screen");
  pointer->Deliver();
  error.clear();
  return pointer;
}

KWinPointer::~KWinPointer() {
  if (m_input != nullptr) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(m_input));
  if (m_registry != nullptr) wl_registry_destroy(m_registry);
  if (m_display != nullptr) wl_display_disconnect(m_display);
}

bool KWinPointer::Deliver() {
  // The round trip makes sure KWin has the events before the call returns;
  // it fails once KWin has ended or closed the connection. KWin drops the
  // input of a program it has not authenticated without an answer: that
  // refusal shows only at the start (see Create).
  return wl_display_roundtrip(m_display) >= 0;
}

bool KWinPointer::SetCursorPos(int32_t x, int32_t y) {
  if (wl_display_get_error(m_display) != 0) return false;
  m_position = TPoint{x, y};
  // A sixteenth of a device pixel inside the pixel's top-left corner, in
  // KWin's global logical space: libwayland 1.23 and later cut a position to
  // 1/256 of a logical pixel instead of rounding it, which on the corner
  // itself lands the pointer on the pixel before at fractional scales.
  org_kde_kwin_fake_input_pointer_motion_absolute(
      m_input, wl_fixed_from_double(m_output.LogicalX(x + kInsidePixel)),
      wl_fixed_from_double(m_output.LogicalY(y + kInsidePixel)));
  return Deliver();
}

bool KWinPointer::MouseEvent(MouseEventFlag flag) {
  const LinuxButtonEvent event = LinuxButtonOf(flag);
  if (wl_display_get_error(m_display) != 0) return false;
  org_kde_kwin_fake_input_button(m_input, event.Code, event.Pressed ? 1 : 0);
  return Deliver();
}

}  // namespace brellix::platform
