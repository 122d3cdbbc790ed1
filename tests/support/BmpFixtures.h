#pragma once

// Helpers for tests that build BMP byte streams and pixel buffers from
// pixel values (red in bits 16-23, green 8-15, blue 0-7), top row first.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "image/BitmapData.h"
#include "image/Streams.h"

namespace brellix::test {

// The header fields of a BMP stream. The defaults are those of a 24-bit
// uncompressed bottom-up picture as the buffer writes it; fileSize and
// sizeImage follow the pixel bytes unless set.
struct BmpHeader {
  char magic0 = 'B';
  char magic1 = 'M';
  int64_t fileSize = -1;  // -1: 54 + pixel bytes
  uint32_t offBits = 54;
  uint32_t infoSize = 40;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 1;
  uint16_t bitCount = 24;
  uint32_t compression = 0;
  int64_t sizeImage = -1;  // -1: the pixel bytes
  uint32_t xPelsPerMeter = 3780;
  uint32_t yPelsPerMeter = 3780;
};

inline void PutLE(std::vector<uint8_t>& bytes, size_t offset, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint32_t GetLE(const std::vector<uint8_t>& bytes, size_t offset, int size) {
  uint32_t value = 0;
  for (int i = 0; i < size; ++i) value |= static_cast<uint32_t>(bytes.at(offset + i)) << (8 * i);
  return value;
}

// The 54 header bytes followed by `pixelBytes`.
inline std::vector<uint8_t> BmpBytes(const BmpHeader& h, const std::vector<uint8_t>& pixelBytes) {
  std::vector<uint8_t> bytes(54 + pixelBytes.size(), 0);
  bytes[0] = static_cast<uint8_t>(h.magic0);
  bytes[1] = static_cast<uint8_t>(h.magic1);
  const auto dataSize = static_cast<uint32_t>(pixelBytes.size());
  PutLE(bytes, 2, h.fileSize < 0 ? 54 + dataSize : static_cast<uint32_t>(h.fileSize), 4);
  PutLE(bytes, 10, h.offBits, 4);
  PutLE(bytes, 14, h.infoSize, 4);
  PutLE(bytes, 18, static_cast<uint32_t>(h.width), 4);
  PutLE(bytes, 22, static_cast<uint32_t>(h.height), 4);
  PutLE(bytes, 26, h.planes, 2);
  PutLE(bytes, 28, h.bitCount, 2);
  PutLE(bytes, 30, h.compression, 4);
  PutLE(bytes, 34, h.sizeImage < 0 ? dataSize : static_cast<uint32_t>(h.sizeImage), 4);
  PutLE(bytes, 38, h.xPelsPerMeter, 4);
  PutLE(bytes, 42, h.yPelsPerMeter, 4);
  std::copy(pixelBytes.begin(), pixelBytes.end(), bytes.begin() + 54);
  return bytes;
}

inline int32_t RowBytesFor(int32_t width) {
  return ((width * 24 + 31) / 32) * 4;
}

// The pixel array of a bottom-up 24-bit BMP for `pixels` (top row first);
// fill bytes take the value `pad`.
inline std::vector<uint8_t> PixelRows(int32_t width, int32_t height,
                                      const std::vector<uint32_t>& pixels, uint8_t pad = 0) {
  const int32_t lineBytes = RowBytesFor(width);
  std::vector<uint8_t> rows(static_cast<size_t>(lineBytes) * height, pad);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = rows.data() + static_cast<size_t>(height - 1 - y) * lineBytes;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t v = pixels.at(static_cast<size_t>(y) * width + x);
      row[3 * x] = static_cast<uint8_t>(v);
      row[3 * x + 1] = static_cast<uint8_t>(v >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(v >> 16);
    }
  }
  return rows;
}

// A whole BMP stream of the picture `pixels` (top row first).
inline std::vector<uint8_t> BmpOf(int32_t width, int32_t height,
                                  const std::vector<uint32_t>& pixels, uint8_t pad = 0) {
  BmpHeader h;
  h.width = width;
  h.height = height;
  return BmpBytes(h, PixelRows(width, height, pixels, pad));
}

// Fills `data` with the picture through LoadFromStream, as a caller would.
inline bool LoadPicture(TBDBitmapData& data, int32_t width, int32_t height,
                        const std::vector<uint32_t>& pixels, int32_t transparentColor = -1,
                        uint8_t pad = 0) {
  TMemoryStream stream(BmpOf(width, height, pixels, pad));
  return data.LoadFromStream(&stream, transparentColor);
}

// Every pixel value of `data`, top row first.
inline std::vector<uint32_t> PixelsOf(const TBDBitmapData& data) {
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < data.Height(); ++y) {
    for (int32_t x = 0; x < data.Width(); ++x) pixels.push_back(data.PixelAt(x, y));
  }
  return pixels;
}

// What SaveToStream wrote.
inline std::vector<uint8_t> SavedBytes(TBDBitmapData& data) {
  TMemoryStream stream;
  data.SaveToStream(&stream);
  return stream.Bytes();
}

}  // namespace brellix::test
