#pragma once

#include <cstdint>

namespace brellix::platform {

// The part of a requested rectangle that lies on a screen of the given size,
// in that screen's coordinates; 64-bit so that no sum of outside values can
// overflow. Empty when X0 >= X1 or Y0 >= Y1.
struct ClippedRect {
  int64_t X0 = 0;
  int64_t Y0 = 0;
  int64_t X1 = 0;
  int64_t Y1 = 0;
  bool Empty() const { return X0 >= X1 || Y0 >= Y1; }
};

// True when `bits` can receive a rectangle of width x height as 24-bit rows
// of `lineBytes` each: a buffer, a size of at least one pixel, and rows long
// enough. Every screen service checks this before it grabs.
bool RowsHoldRectangle(const uint8_t* bits, int32_t width, int32_t height, int32_t lineBytes);

// Clips the rectangle (left, top, width, height) to the screen (0, 0,
// screenWidth, screenHeight) and readies the 24-bit rows that receive it:
// when part of it lies beyond the screen, where there is nothing to read,
// every byte becomes black, fill bytes included; otherwise only the fill
// bytes are cleared.
ClippedRect ClipAndClearRows(int64_t left, int64_t top, int32_t width, int32_t height,
                             int64_t screenWidth, int64_t screenHeight, uint8_t* bits,
                             int32_t lineBytes);

}  // namespace brellix::platform
