#include "platform/x11/X11PixelConvert.h"

#include <X11/Xutil.h>

#include <bit>

#include "platform/PixelRows.h"

namespace brellix::platform {

namespace {

// One colour channel of a TrueColor pixel.
struct Channel {
  unsigned long mask = 0;
  int shift = 0;
  unsigned long max = 0;  // the largest value the channel holds

  explicit Channel(unsigned long m) : mask(m) {
    if (mask == 0) return;
    shift = std::countr_zero(mask);
    max = mask >> shift;
  }
  // The 8-bit intensity, scaled as X reports colours (16 bits) and cut to the
  // upper 8, so a 5- or 6-bit channel reads as XQueryColors says it looks.
  uint8_t Value(unsigned long pixel) const {
    const unsigned long v = (pixel & mask) >> shift;
    return static_cast<uint8_t>(((v * 65535UL) / max) >> 8);
  }
};

}  // namespace

bool IsPlain32BitImage(const ::XImage& image) {
  return image.bits_per_pixel == 32 && image.byte_order == LSBFirst &&
         image.red_mask == 0xff0000UL && image.green_mask == 0x00ff00UL &&
         image.blue_mask == 0x0000ffUL;
}

bool ConvertImageToRows(const ::XImage& image, const std::vector<uint32_t>& palette, uint8_t* bits,
                        int32_t lineBytes, int32_t outHeight, int32_t column, int32_t row) {
  const int32_t width = image.width;
  const int32_t height = image.height;
  if (image.data == nullptr || width <= 0 || height <= 0) return false;
  auto outRow = [&](int32_t y) {
    return bits + static_cast<int64_t>(outHeight - 1 - (row + y)) * lineBytes + 3 * column;
  };

  if (IsPlain32BitImage(image)) {
    const RowCopy copyRow = CopyRow32();
    for (int32_t y = 0; y < height; ++y) {
      const auto* src = reinterpret_cast<const uint8_t*>(image.data) +
                        static_cast<int64_t>(y) * image.bytes_per_line;
      copyRow(src, outRow(y), width);
    }
    return true;
  }

  // XGetPixel does not change the image; Xlib only lacks the const.
  auto* source = const_cast<::XImage*>(&image);
  const bool masked = image.red_mask != 0 && image.green_mask != 0 && image.blue_mask != 0;
  if (masked) {
    const Channel red(image.red_mask);
    const Channel green(image.green_mask);
    const Channel blue(image.blue_mask);
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* dst = outRow(y);
      for (int32_t x = 0; x < width; ++x, dst += 3) {
        const unsigned long pixel = XGetPixel(source, x, y);
        dst[0] = blue.Value(pixel);
        dst[1] = green.Value(pixel);
        dst[2] = red.Value(pixel);
      }
    }
    return true;
  }

  // An indexed visual: every pixel value must have its colour.
  if (image.depth <= 0 || image.depth > 16 || palette.size() < (size_t{1} << image.depth)) {
    return false;
  }
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* dst = outRow(y);
    for (int32_t x = 0; x < width; ++x, dst += 3) {
      const unsigned long pixel = XGetPixel(source, x, y);
      if (pixel >= palette.size()) return false;
      const uint32_t rgb = palette[pixel];
      dst[0] = static_cast<uint8_t>(rgb);
      dst[1] = static_cast<uint8_t>(rgb >> 8);
      dst[2] = static_cast<uint8_t>(rgb >> 16);
    }
  }
  return true;
}

}  // namespace brellix::platform
