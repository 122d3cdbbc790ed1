/*
 * Asks KWin over Wayland for its output devices and their order, and describes the primary one in
 * a KWinOutput. The registry callback binds the globals, and the device, mode and order callbacks
 * then fill one Outputs while FindKWinPrimaryOutput runs its roundtrips. Primary chooses from what
 * they gathered only after those are through. The proxies live no longer than that one call,
 * because their listeners point into its local Outputs.
 */
#include "platform/kde/KWinOutputs.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "kde-output-device-v2-client-protocol.h"
#include "kde-output-order-v1-client-protocol.h"

namespace brellix::platform {

namespace {

// Width and Height stay 0 until ModeSize runs, and Primary passes over a device whose current mode
// has no width yet.
struct Mode {
  kde_output_device_mode_v2* Proxy = nullptr;
  int32_t Width = 0, Height = 0;
};

// Held by pointer in Outputs, as modes are here: the address is the listener's data and must not
// move when the vector grows. Current points into Modes and stays null until KWin names a mode
// already listed there.
struct Device {
  kde_output_device_v2* Proxy = nullptr;
  std::string Name;
  int32_t X = 0, Y = 0, Transform = 0;
  bool Enabled = true;
  double Scale = 1;
  std::vector<std::unique_ptr<Mode>> Modes;
  Mode* Current = nullptr;
};

struct Outputs {
  std::vector<std::unique_ptr<Device>> Devices;
  kde_output_order_v1* Order = nullptr;
  std::vector<std::string> Names;  // KWin's order, as it stands
  // Names received since the last done event; OrderDone turns them into Names as a whole, so a
  // half-sent order is never used.
  std::vector<std::string> Pending;
};

void ModeSize(void* data, kde_output_device_mode_v2*, int32_t width, int32_t height) {
  auto* mode = static_cast<Mode*>(data);
  mode->Width = width;
  mode->Height = height;
}
// Events without use here still need a handler: libwayland aborts the program when an event
// arrives whose listener entry is null.
void ModeRefresh(void*, kde_output_device_mode_v2*, int32_t) {}
void ModePreferred(void*, kde_output_device_mode_v2*) {}
void ModeRemoved(void*, kde_output_device_mode_v2*) {}
const kde_output_device_mode_v2_listener kModeListener = {ModeSize, ModeRefresh, ModePreferred,
                                                          ModeRemoved};

void DeviceGeometry(void* data, kde_output_device_v2*, int32_t x, int32_t y, int32_t, int32_t,
                    int32_t, const char*, const char*, int32_t transform) {
  auto* device = static_cast<Device*>(data);
  device->X = x;
  device->Y = y;
  device->Transform = transform;
}
// Finds the mode by its proxy, so the mode event must have come first; an unknown proxy leaves
// Current as it was.
void DeviceCurrentMode(void* data, kde_output_device_v2*, kde_output_device_mode_v2* proxy) {
  auto* device = static_cast<Device*>(data);
  for (const auto& mode : device->Modes) {
    if (mode->Proxy == proxy) device->Current = mode.get();
  }
}
void DeviceMode(void* data, kde_output_device_v2*, kde_output_device_mode_v2* proxy) {
  auto* device = static_cast<Device*>(data);
  device->Modes.push_back(std::make_unique<Mode>());
  device->Modes.back()->Proxy = proxy;
  // Set at once, while the mode is being announced: libwayland drops events for a proxy without a
  // listener, and the size would be lost.
  kde_output_device_mode_v2_add_listener(proxy, &kModeListener, device->Modes.back().get());
}
void DeviceDone(void*, kde_output_device_v2*) {}
void DeviceScale(void* data, kde_output_device_v2*, wl_fixed_t factor) {
  static_cast<Device*>(data)->Scale = wl_fixed_to_double(factor);
}
void DeviceEdid(void*, kde_output_device_v2*, const char*) {}
void DeviceEnabled(void* data, kde_output_device_v2*, int32_t enabled) {
  static_cast<Device*>(data)->Enabled = enabled != 0;
}
void DeviceUuid(void*, kde_output_device_v2*, const char*) {}
void DeviceSerial(void*, kde_output_device_v2*, const char*) {}
void DeviceEisa(void*, kde_output_device_v2*, const char*) {}
void DeviceCapabilities(void*, kde_output_device_v2*, uint32_t) {}
void DeviceOverscan(void*, kde_output_device_v2*, uint32_t) {}
void DeviceVrr(void*, kde_output_device_v2*, uint32_t) {}
void DeviceRgbRange(void*, kde_output_device_v2*, uint32_t) {}
void DeviceName(void* data, kde_output_device_v2*, const char* name) {
  static_cast<Device*>(data)->Name = name;
}
// Filled in by name: newer plasma-wayland-protocols describe events of later
// versions, which stay null; KWin never sends them at the version bound.
kde_output_device_v2_listener DeviceListener() {
  kde_output_device_v2_listener listener{};
  listener.geometry = DeviceGeometry;
  listener.current_mode = DeviceCurrentMode;
  listener.mode = DeviceMode;
  listener.done = DeviceDone;
  listener.scale = DeviceScale;
  listener.edid = DeviceEdid;
  listener.enabled = DeviceEnabled;
  listener.uuid = DeviceUuid;
  listener.serial_number = DeviceSerial;
  listener.eisa_id = DeviceEisa;
  listener.capabilities = DeviceCapabilities;
  listener.overscan = DeviceOverscan;
  listener.vrr_policy = DeviceVrr;
  listener.rgb_range = DeviceRgbRange;
  listener.name = DeviceName;
  return listener;
}
// libwayland keeps the pointer, not a copy, so the listener has to outlive every device proxy.
const kde_output_device_v2_listener kDeviceListener = DeviceListener();

void OrderOutput(void* data, kde_output_order_v1*, const char* name) {
  static_cast<Outputs*>(data)->Pending.emplace_back(name);
}
void OrderDone(void* data, kde_output_order_v1*) {
  auto* outputs = static_cast<Outputs*>(data);
  outputs->Names = std::move(outputs->Pending);
  outputs->Pending.clear();
}
const kde_output_order_v1_listener kOrderListener = {OrderOutput, OrderDone};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
            uint32_t version) {
  auto* outputs = static_cast<Outputs*>(data);
  // Binding above the advertised version is a protocol error: a device offered at version 1 is
  // skipped, one offered at 5 is bound at 2.
  if (std::strcmp(interface, kde_output_device_v2_interface.name) == 0 && version >= 2) {
    outputs->Devices.push_back(std::make_unique<Device>());
    Device* device = outputs->Devices.back().get();
    device->Proxy = static_cast<kde_output_device_v2*>(
        wl_registry_bind(registry, name, &kde_output_device_v2_interface, 2));
    kde_output_device_v2_add_listener(device->Proxy, &kDeviceListener, device);
  } else if (std::strcmp(interface, kde_output_order_v1_interface.name) == 0 &&
             outputs->Order == nullptr) {
    outputs->Order = static_cast<kde_output_order_v1*>(
        wl_registry_bind(registry, name, &kde_output_order_v1_interface, 1));
    kde_output_order_v1_add_listener(outputs->Order, &kOrderListener, outputs);
  }
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

// The device that stands for the primary output, or null.
const Device* Primary(const Outputs& outputs) {
  std::vector<const Device*> usable;
  for (const auto& device : outputs.Devices) {
    if (device->Enabled && device->Current != nullptr && device->Current->Width > 0 &&
        device->Scale > 0) {
      usable.push_back(device.get());
    }
  }
  // KWin's order is the outer loop, so it decides, not the order of announcement. With the names
  // A, B and A disabled, A is not among the usable devices and B is returned.
  for (const std::string& name : outputs.Names) {
    for (const Device* device : usable) {
      if (device->Name == name) return device;
    }
  }
  // Without an order, or when no name matches, the device at the origin is taken, else the first
  // usable one announced.
  for (const Device* device : usable) {
    if (device->X == 0 && device->Y == 0) return device;
  }
  return usable.empty() ? nullptr : usable.front();
}

}  // namespace

// Blocks for up to three roundtrips on the display's default queue, so handlers of the caller's
// other objects on it may run meanwhile. `output` is written only on success.
bool FindKWinPrimaryOutput(wl_display* display, KWinOutput& output, std::string& error) {
  Outputs outputs;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &outputs);
  // The globals, then their first events, then the modes' sizes.
  bool answered = true;
  for (int i = 0; i < 3 && answered; ++i) answered = wl_display_roundtrip(display) >= 0;
  const Device* primary = answered ? Primary(outputs) : nullptr;
  if (primary != nullptr) {
    // Odd wl_output transforms are the quarter turns, flipped or not, and swap the sides: a
    // 3840x2160 mode with transform 1 gives 2160x3840, with transform 2 (half a turn) it stays
    // 3840x2160.
    const bool turned = (primary->Transform & 1) != 0;
    output.Name = primary->Name;
    output.X = primary->X;
    output.Y = primary->Y;
    output.Width = turned ? primary->Current->Height : primary->Current->Width;
    output.Height = turned ? primary->Current->Width : primary->Current->Height;
    output.Scale = primary->Scale;
  }
  // Runs on failure too, since a proxy left behind would call back into the dead `outputs`.
  // `primary` has been copied out by now and is only compared with null below.
  for (const auto& device : outputs.Devices) {
    for (const auto& mode : device->Modes) {
      wl_proxy_destroy(reinterpret_cast<wl_proxy*>(mode->Proxy));
    }
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(device->Proxy));
  }
  if (outputs.Order != nullptr) kde_output_order_v1_destroy(outputs.Order);
  wl_registry_destroy(registry);
  if (primary == nullptr) {
    error = answered ? "KWin describes no output" : "KWin does not answer on Wayland";
    return false;
  }
  error.clear();
  return true;
}

}  // namespace brellix::platform
