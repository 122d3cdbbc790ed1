#pragma once

#include <cstdint>

namespace brellix::platform {

// A captured frame of an output in a shared-memory buffer, as the compositor
// filled it: `Width` x `Height` pixels of 32 bits in the wl_shm `Format`,
// rows `Stride` bytes apart, bottom row first when `YInvert` is set, turned
// and flipped by the output's wl_output `Transform`.
struct ShmFrame {
  uint32_t Format = 0;
  const uint8_t* Data = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Stride = 0;
  bool YInvert = false;
  int32_t Transform = 0;

  // The frame's size as the user sees the output: 90 and 270 degrees swap
  // width and height.
  int32_t UprightWidth() const;
  int32_t UprightHeight() const;
};

// True for the 32-bit RGB formats a frame can be read in: every order of the
// red, green and blue channels with 8 or 10 bits each, with an alpha or an
// unused channel (ARGB8888, XBGR8888, RGBX8888, BGRA8888, XRGB2101010, ...).
bool IsReadableShmFormat(uint32_t format);

// Copies the rectangle (left, top, width, height) of the upright frame into
// 24-bit rows (blue, green, red), bottom row first: its top-left pixel lands
// at column `column` and row `row` (counted from the top) of an output of
// `outHeight` rows of `lineBytes` bytes each; the caller makes sure it fits.
// False, with nothing written, for a format that cannot be read or a
// rectangle that is not inside the frame.
bool ConvertFrameToRows(const ShmFrame& frame, int32_t left, int32_t top, int32_t width,
                        int32_t height, uint8_t* bits, int32_t lineBytes, int32_t outHeight,
                        int32_t column, int32_t row);

}  // namespace brellix::platform
