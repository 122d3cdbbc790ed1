// The searches held to a plain scan's count of pixel comparisons on screens
// and pictures the input describes. Built on the searches with their count
// compiled in (brellix_image_counted), in an executable of its own.
//
// The input: a mode byte (bits 0-1: exact picture, tolerant picture, exact
// colour, tolerant colour; bit 2: the picture is cut from the screen), a
// tolerance, the screen's width and height (1 to 48), the picture's (up to
// the screen's), a cut place, a palette of 1 to 8 colours, then one byte per
// pixel choosing a palette colour: the screen's pixels, then the picture's
// (or, for a cut picture, changes to it: a place and a colour each). The
// bytes repeat from the palette on when they run out, so a short input
// describes a patterned screen, where near matches are many.
//
// A picture search that the click tick's search would sample (16 rows or
// more, exact or a tolerance up to 25) is also held to the bound over rows
// filled on demand, on the screen repeated to at least 256x256, where that
// search samples rows: from the buffer's rows (3 bytes a pixel) or, for an
// odd cut place, from rows kept as 32-bit pixels. On every path the count
// takes in the work per candidate position (examined by the whole-buffer
// search, gathered by the search over rows), not only the comparisons.

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/FuzzChecks.h"
#include "image/BitmapData.h"
#include "tests/support/BmpFixtures.h"
#include "tests/support/FillingRows.h"
#include "tests/support/SearchCost.h"

namespace brellix::fuzz {

namespace {

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  uint8_t Next() {
    if (m_at < m_size) return m_data[m_at++];
    // Run out: repeat from the first byte after the header.
    if (m_size <= m_repeatFrom) return 0;
    return m_data[m_repeatFrom + (m_at++ - m_size) % (m_size - m_repeatFrom)];
  }
  void RepeatFromHere() { m_repeatFrom = std::min(m_at, m_size); }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
  size_t m_repeatFrom = 0;
};

// FindImageInRows on `screen` (width x height) repeated to at least 256 each
// way.
test::SearchCost InRowsCost(const std::vector<uint32_t>& screen, int32_t width, int32_t height,
                            const TBDBitmapData& picture, const TBDTolerance* tolerance,
                            bool words) {
  const int32_t wide = (255 / width + 1) * width;
  const int32_t high = (255 / height + 1) * height;
  std::vector<uint32_t> tiled(static_cast<size_t>(wide) * high);
  for (int32_t y = 0; y < high; ++y) {
    for (int32_t x = 0; x < wide; ++x) {
      tiled[static_cast<size_t>(y) * wide + x] =
          screen[static_cast<size_t>(y % height) * width + x % width];
    }
  }
  TBDBitmapData buffer;
  if (!test::LoadPicture(buffer, wide, high, tiled)) {
    test::SearchCost cost;
    cost.failure = "the repeated screen did not load";
    return cost;
  }
  TBDBitmapData searched;
  test::FillingRows rows(buffer, searched, 0x5aa55a, words);
  return test::Measure(
      buffer,
      [&](TPoint& got) { return searched.FindImageInRows(picture, tolerance, rows, got.X, got.Y); },
      reference::FindImage(buffer, picture, tolerance),
      reference::PlainImageComparisons(buffer, picture, tolerance));
}

}  // namespace

std::string CheckSearchCost(const uint8_t* data, size_t size) {
  if (size < 8) return {};
  Bytes bytes(data, size);
  const uint8_t mode = bytes.Next();
  const int32_t level = bytes.Next();
  const int32_t width = bytes.Next() % 48 + 1;
  const int32_t height = bytes.Next() % 48 + 1;
  const int32_t pictureWidth = bytes.Next() % width + 1;
  const int32_t pictureHeight = bytes.Next() % height + 1;
  const int32_t cut = bytes.Next();
  std::vector<uint32_t> palette(bytes.Next() % 8 + 1);
  for (uint32_t& colour : palette) {
    colour = static_cast<uint32_t>(bytes.Next()) << 16;
    colour |= static_cast<uint32_t>(bytes.Next()) << 8;
    colour |= bytes.Next();
  }
  bytes.RepeatFromHere();
  std::vector<uint32_t> screen(static_cast<size_t>(width) * height);
  for (uint32_t& v : screen) v = palette[bytes.Next() % palette.size()];

  TBDBitmapData buffer;
  if (!test::LoadPicture(buffer, width, height, screen)) return "the screen did not load";
  const TBDTolerance tolerance{level, level, level};
  const bool tolerant = (mode & 1) != 0;
  test::SearchCost cost;
  if ((mode & 2) != 0) {
    cost = test::ColorSearchCost(buffer, palette[cut % palette.size()] ^ (mode >> 3),
                                 tolerant ? &tolerance : nullptr);
  } else {
    std::vector<uint32_t> picture(static_cast<size_t>(pictureWidth) * pictureHeight);
    if ((mode & 4) != 0) {
      const int32_t left = cut % (width - pictureWidth + 1);
      const int32_t top = (cut / 7) % (height - pictureHeight + 1);
      for (int32_t j = 0; j < pictureHeight; ++j) {
        for (int32_t i = 0; i < pictureWidth; ++i) {
          picture[static_cast<size_t>(j) * pictureWidth + i] =
              screen[static_cast<size_t>(top + j) * width + left + i];
        }
      }
      for (int changes = mode >> 3; changes > 0; --changes) {
        const size_t at = (static_cast<size_t>(bytes.Next()) << 8 | bytes.Next()) % picture.size();
        picture[at] = palette[bytes.Next() % palette.size()];
      }
    } else {
      for (uint32_t& v : picture) v = palette[bytes.Next() % palette.size()];
    }
    TBDBitmapData pic;
    if (!test::LoadPicture(pic, pictureWidth, pictureHeight, picture)) {
      return "the picture did not load";
    }
    cost = test::ImageSearchCost(buffer, pic, tolerant ? &tolerance : nullptr);
    if (cost.failure.empty() && pictureHeight >= 16 && (!tolerant || level <= 25)) {
      cost = InRowsCost(screen, width, height, pic, tolerant ? &tolerance : nullptr, cut % 2 != 0);
      if (!cost.failure.empty()) cost.failure = "over rows filled on demand: " + cost.failure;
    }
  }
  if (cost.failure.empty()) return {};
  return std::string(tolerant ? "tolerant " : "exact ") + ((mode & 2) ? "colour" : "picture") +
         " search on a " + std::to_string(width) + "x" + std::to_string(height) +
         " screen: " + cost.failure;
}

}  // namespace brellix::fuzz
