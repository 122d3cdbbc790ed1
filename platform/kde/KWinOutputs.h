#pragma once

#include <cstdint>
#include <string>

struct wl_display;

namespace brellix::platform {

// The primary output of a KWin session as KWin describes it to Wayland
// clients: kde_output_order_v1 names the outputs in KWin's order, the first
// being the primary; kde_output_device_v2 gives each output's place in the
// global logical space, its current mode in device pixels and its scale.
// Screen pixels are the primary output's own device pixels.
struct KWinOutput {
  std::string Name;
  int32_t X = 0;  // logical position in the global space
  int32_t Y = 0;
  int32_t Width = 0;  // device pixels, upright as seen
  int32_t Height = 0;
  double Scale = 1;  // device pixels per logical unit

  // KWin's global logical point of the device pixel (x, y).
  double LogicalX(double x) const { return X + x / Scale; }
  double LogicalY(double y) const { return Y + y / Scale; }
};

// Reads the outputs through `display` (round trips on it, leaves nothing
// bound). Without KWin's order the output at (0, 0) is taken, else the first.
// False with a one-line `error` when KWin describes no enabled output.
bool FindKWinPrimaryOutput(wl_display* display, KWinOutput& output, std::string& error);

}  // namespace brellix::platform
