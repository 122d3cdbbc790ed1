/*
 * Changes KWin's output layout over a short-lived Wayland connection of its own. A first round
 * trip lets Global bind the output devices and the output management, and a second one brings each
 * device's position through Geometry. MoveFirstOutput then sends both new positions in one
 * configuration and dispatches events until Applied or Failed writes the answer into the shared
 * Layout.
 */
#include "tests/kde/KdeOutputLayout.h"

#include <wayland-client.h>

#include <cstring>
#include <vector>

#include "kde-output-device-v2-client-protocol.h"
#include "kde-output-management-v2-client-protocol.h"

namespace brellix::test {

namespace {

struct Device {
  kde_output_device_v2* Proxy = nullptr;
  int X = 0, Y = 0;
};

struct Layout {
  std::vector<Device> Devices;
  kde_output_management_v2* Management = nullptr;
  int Answer = 0;  // 1 applied, -1 failed
};

void Geometry(void* data, kde_output_device_v2*, int32_t x, int32_t y, int32_t, int32_t, int32_t,
              const char*, const char*, int32_t) {
  auto* device = static_cast<Device*>(data);
  device->X = x;
  device->Y = y;
}
// The empty handlers are needed: libwayland aborts the program when an event arrives whose
// listener entry is null. One function serves all events of the same signature.
void Object(void*, kde_output_device_v2*, kde_output_device_mode_v2*) {}
void Done(void*, kde_output_device_v2*) {}
void Fixed(void*, kde_output_device_v2*, wl_fixed_t) {}
void Text(void*, kde_output_device_v2*, const char*) {}
void Int(void*, kde_output_device_v2*, int32_t) {}
void Uint(void*, kde_output_device_v2*, uint32_t) {}
// Filled in by name: newer plasma-wayland-protocols describe events of later
// versions, which stay null; KWin never sends them at the version bound.
kde_output_device_v2_listener DeviceListener() {
  kde_output_device_v2_listener listener{};
  listener.geometry = Geometry;
  listener.current_mode = Object;
  listener.mode = Object;
  listener.done = Done;
  listener.scale = Fixed;
  listener.edid = Text;
  listener.enabled = Int;
  listener.uuid = Text;
  listener.serial_number = Text;
  listener.eisa_id = Text;
  listener.capabilities = Uint;
  listener.overscan = Uint;
  listener.vrr_policy = Uint;
  listener.rgb_range = Uint;
  listener.name = Text;
  return listener;
}
// libwayland keeps the pointer to a listener, not a copy, so the listeners live as long as the
// program.
const kde_output_device_v2_listener kDeviceListener = DeviceListener();

void Applied(void* data, kde_output_configuration_v2*) {
  static_cast<Layout*>(data)->Answer = 1;
}
void Failed(void* data, kde_output_configuration_v2*) {
  static_cast<Layout*>(data)->Answer = -1;
}
kde_output_configuration_v2_listener ConfigurationListener() {
  kde_output_configuration_v2_listener listener{};
  listener.applied = Applied;
  listener.failed = Failed;
  return listener;
}
const kde_output_configuration_v2_listener kConfigurationListener = ConfigurationListener();

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* layout = static_cast<Layout*>(data);
  if (std::strcmp(interface, kde_output_device_v2_interface.name) == 0) {
    // Version 2 goes with DeviceListener: binding a higher one lets KWin send events that have no
    // handler there.
    layout->Devices.push_back({static_cast<kde_output_device_v2*>(wl_registry_bind(
                                   registry, name, &kde_output_device_v2_interface, 2)),
                               0, 0});
  } else if (std::strcmp(interface, kde_output_management_v2_interface.name) == 0) {
    layout->Management = static_cast<kde_output_management_v2*>(
        wl_registry_bind(registry, name, &kde_output_management_v2_interface, 1));
  }
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

}  // namespace

bool MoveFirstOutput(int x, int y, std::string& error) {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    error = "no Wayland compositor";
    return false;
  }
  Layout layout;
  // The device listeners get pointers into this vector, and a global announced during a later
  // dispatch would append to it. The reserve keeps those pointers valid for up to eight devices.
  layout.Devices.reserve(8);
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &layout);
  wl_display_roundtrip(display);
  for (Device& device : layout.Devices) {
    kde_output_device_v2_add_listener(device.Proxy, &kDeviceListener, &device);
  }
  // The positions belong to objects bound during the first round trip, so they need one more.
  wl_display_roundtrip(display);
  Device* first = nullptr;
  Device* second = nullptr;
  for (Device& device : layout.Devices) {
    (device.X == 0 && device.Y == 0 && first == nullptr ? first : second) = &device;
  }
  if (layout.Management == nullptr || first == nullptr || second == nullptr) {
    error = "KWin offers no output management or fewer than two outputs";
  } else {
    kde_output_configuration_v2* configuration =
        kde_output_management_v2_create_configuration(layout.Management);
    kde_output_configuration_v2_add_listener(configuration, &kConfigurationListener, &layout);
    // Positions are only collected in the configuration; apply makes both take effect together, so
    // the outputs are not asked to overlap in between.
    kde_output_configuration_v2_position(configuration, first->Proxy, x, y);
    kde_output_configuration_v2_position(configuration, second->Proxy, 0, 0);
    kde_output_configuration_v2_apply(configuration);
    // Dispatch also sends the queued requests, then blocks for events. A negative result means the
    // connection is lost; Answer is then still 0, which counts as not applied.
    while (layout.Answer == 0 && wl_display_dispatch(display) >= 0) {
    }
    if (layout.Answer != 1) error = "KWin did not apply the new layout";
    kde_output_configuration_v2_destroy(configuration);
  }
  wl_display_disconnect(display);
  return layout.Answer == 1;
}

}  // namespace brellix::test
