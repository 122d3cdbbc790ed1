/*
 * Moves pictures between BMP files and memory and cuts search targets for the benchmarks out of a
 * screenshot. Callers count rows from the top while the buffers store them bottom-up; PixelPointer
 * converts between the two, and Cut and SetPixel go through it. A target comes from
 * TypicalPicture, and AlteredCopy turns it into one to be searched for in vain.
 */
#include "bench/BenchData.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

namespace brellix::bench {

bool LoadBmp(const std::string& path, TBDBitmapData& data, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = path + ": cannot open";
    return false;
  }
  TMemoryStream stream;
  std::vector<uint8_t> chunk(1 << 20);
  size_t got = 0;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
    stream.Write(chunk.data(), static_cast<int32_t>(got));
  }
  std::fclose(file);
  // Writing left the position at the end, so loading has to start from a rewind.
  stream.SetPosition(0);
  if (!data.LoadFromStream(&stream, -1)) {
    error = path + ": " + data.LastError();
    return false;
  }
  return true;
}

bool SaveBmp(const std::string& path, TBDBitmapData& data) {
  TMemoryStream stream;
  // Encoded in memory first: a failure here leaves an existing file at the path untouched, since
  // opening with "wb" empties it.
  if (!data.SaveToStream(&stream)) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(stream.Bytes().data(), 1, static_cast<size_t>(stream.Size()),
                                   file) == static_cast<size_t>(stream.Size());
  // fclose comes first in the condition so that the file is closed even after a short write; it
  // also reports data that failed to flush.
  return std::fclose(file) == 0 && written;
}

namespace {
// In a buffer 1080 rows high, y = 0 is stored row 1079. The 64-bit product keeps large buffers
// from overflowing. Nothing checks the range.
uint8_t* PixelPointer(TBDBitmapData& data, int32_t x, int32_t y) {
  return data.Bits() + static_cast<int64_t>(data.Height() - 1 - y) * data.LineBytes() + 3 * x;
}
const uint8_t* PixelPointer(const TBDBitmapData& data, int32_t x, int32_t y) {
  return data.Bits() + static_cast<int64_t>(data.Height() - 1 - y) * data.LineBytes() + 3 * x;
}
}  // namespace

void Cut(const TBDBitmapData& from, int32_t x, int32_t y, int32_t width, int32_t height,
         TBDBitmapData& to) {
  // Resized before the copy, so `to` must be another buffer than `from`, and the rectangle must
  // lie inside `from`.
  to.SetSize(width, height);
  for (int32_t row = 0; row < height; ++row) {
    std::memcpy(PixelPointer(to, 0, row), PixelPointer(from, x, y + row),
                3 * static_cast<size_t>(width));
  }
}

void SetPixel(TBDBitmapData& data, int32_t x, int32_t y, uint32_t value) {
  uint8_t* p = PixelPointer(data, x, y);
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
}

void Fill(TBDBitmapData& data, int32_t width, int32_t height, uint32_t value) {
  data.SetSize(width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) SetPixel(data, x, y, value);
  }
}

bool TypicalPicture(const TBDBitmapData& screen, int32_t side, TBDBitmapData& picture, int32_t& x,
                    int32_t& y) {
  // From the bottom right corner leftwards and upwards, clear of the edge.
  const int32_t margin = 8;
  // With a 1920x1080 screen and side 32, the first try is at 1880,1040 and each step is 16 pixels.
  // A side below 2 would make the step zero.
  for (int32_t top = screen.Height() - side - margin; top >= screen.Height() / 2; top -= side / 2) {
    for (int32_t left = screen.Width() - side - margin; left >= screen.Width() / 2;
         left -= side / 2) {
      Cut(screen, left, top, side, side, picture);
      std::set<uint32_t> colours;
      for (int32_t j = 0; j < side; ++j) {
        for (int32_t i = 0; i < side; ++i) colours.insert(picture.PixelAt(i, j));
      }
      // Nearly flat areas are passed over before the costlier searches.
      if (colours.size() < 8) continue;
      int32_t fx = -1;
      int32_t fy = -1;
      const TBDTolerance similar90{25, 25, 25};
      // A hit elsewhere means the same pixels occur earlier in the search order, so a benchmark
      // would stop short of this place.
      if (!screen.FindImage(picture, fx, fy) || fx != left || fy != top) continue;
      if (!screen.FindImageTolerant(picture, similar90, fx, fy) || fx != left || fy != top) {
        continue;
      }
      x = left;
      y = top;
      return true;
    }
  }
  return false;
}

void AlteredCopy(const TBDBitmapData& picture, TBDBitmapData& altered) {
  Cut(picture, 0, 0, picture.Width(), picture.Height(), altered);
  const int32_t cx = picture.Width() / 2;
  const int32_t cy = picture.Height() / 2;
  // Flipping the top bit shifts a channel by exactly 128 without a carry into its neighbour: 200
  // becomes 72, 10 becomes 138.
  SetPixel(altered, cx, cy, picture.PixelAt(cx, cy) ^ 0x808080u);
}

}  // namespace brellix::bench
