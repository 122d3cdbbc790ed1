#pragma once

// The test window of the Wayland tests (the wayland_target program) as both
// sides know it: the colour of each of its pixels.

#include <cstdint>

namespace brellix::test {

// Every channel differs from its neighbours, so a swapped channel, a
// shifted row or a turned picture shows. 0xRRGGBB.
constexpr uint32_t WaylandTargetPixel(int x, int y) {
  return static_cast<uint32_t>((x * 3 + y + 17) & 0xff) << 16 |
         static_cast<uint32_t>((y * 5 + x * 2 + 101) & 0xff) << 8 |
         static_cast<uint32_t>(((x ^ y) * 7 + 29) & 0xff);
}

}  // namespace brellix::test
