#pragma once

#include <cstdint>

namespace brellix::platform {

// Copies one row of 32-bit pixels stored as bytes B, G, R, X (a little-endian
// 0xXXRRGGBB word: the usual 24-bit screen of X11 and the XRGB8888 buffers
// of Wayland) into 24-bit pixels B, G, R. The X byte is never read as colour.
using RowCopy = void (*)(const uint8_t* __restrict src, uint8_t* __restrict dst, int32_t count);

// The fastest such row copy this processor runs, chosen once.
RowCopy CopyRow32();

}  // namespace brellix::platform
