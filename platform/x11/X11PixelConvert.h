#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

namespace brellix::platform {

// Turns a grabbed XImage into the buffer's 24-bit rows (blue, green, red),
// bottom row first. The image lands with its top-left pixel at column
// `column` and row `row` (counted from the top) of an output of `outHeight`
// rows of `lineBytes` bytes each; the caller makes sure it fits.
//
// A 32-bit little-endian image with 8-bit channels (the usual 24-bit screen:
// bytes B, G, R, X) takes a tight row copy that never looks at the X byte.
// Every other TrueColor or DirectColor layout goes through its channel masks;
// an indexed visual needs `palette` (pixel value -> 0xRRGGBB) covering every
// pixel value of the image's depth. False when the image cannot be read
// that way.
bool ConvertImageToRows(const ::XImage& image, const std::vector<uint32_t>& palette, uint8_t* bits,
                        int32_t lineBytes, int32_t outHeight, int32_t column, int32_t row);

// True when the image takes the tight 32-bit row copy.
bool IsPlain32BitImage(const ::XImage& image);

}  // namespace brellix::platform
