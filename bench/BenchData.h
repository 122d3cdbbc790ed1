#pragma once

// Pictures for the benchmarks: screenshots read from BMP files, pictures cut
// from them, and the plain white screen of the bad case.

#include <cstdint>
#include <string>

#include "image/BitmapData.h"

namespace brellix::bench {

// Reads a 24-bit BMP file; false with `error` set when it cannot.
bool LoadBmp(const std::string& path, TBDBitmapData& data, std::string& error);
bool SaveBmp(const std::string& path, TBDBitmapData& data);

// Copies the rectangle (x, y, width, height), top-based, of `from` into `to`.
void Cut(const TBDBitmapData& from, int32_t x, int32_t y, int32_t width, int32_t height,
         TBDBitmapData& to);

// Sets the pixel (x, y), top-based, to a pixel value.
void SetPixel(TBDBitmapData& data, int32_t x, int32_t y, uint32_t value);

// A buffer of one colour.
void Fill(TBDBitmapData& data, int32_t width, int32_t height, uint32_t value);

// A picture of `side` x `side` pixels near the bottom right of `screen`, with
// several colours, whose first match at similar 100 and at 90 is itself.
// False when none of the tried places gives one.
bool TypicalPicture(const TBDBitmapData& screen, int32_t side, TBDBitmapData& picture, int32_t& x,
                    int32_t& y);

// The picture with its centre pixel moved by 128 in every channel: absent
// from the screen at every similarity down to 50.
void AlteredCopy(const TBDBitmapData& picture, TBDBitmapData& altered);

}  // namespace brellix::bench
