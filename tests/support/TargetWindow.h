#pragma once

// The target window of the program tests (the app_target program) as both
// sides know it: its title, and where its picture lies and how it looks.

#include <cstdint>

namespace brellix::test {

inline constexpr const char* kTargetTitle = "brellix-test-target";
inline constexpr int kTargetWidth = 200;
inline constexpr int kTargetHeight = 150;
// The background around the picture, 0xRRGGBB.
inline constexpr uint32_t kTargetBackground = 0xc8c8c8u;
// The frame a hovered target draws over the picture's edge, 0xRRGGBB.
inline constexpr uint32_t kHoverFrame = 0x202020u;

// The picture, relative to the window's client area.
inline constexpr int kPictureLeft = 40;
inline constexpr int kPictureTop = 40;
inline constexpr int kPictureWidth = 48;
inline constexpr int kPictureHeight = 32;

// Steep colour ramps: no plain area of the desktop agrees with the whole
// picture even within a wide tolerance. 0xRRGGBB.
constexpr uint32_t PicturePixel(int x, int y) {
  return static_cast<uint32_t>(20 + 4 * x) << 16 | static_cast<uint32_t>(230 - 6 * y) << 8 |
         static_cast<uint32_t>((x * 37 + y * 13) % 256);
}

}  // namespace brellix::test
