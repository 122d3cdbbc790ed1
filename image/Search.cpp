// The comparisons and searches over pixel buffers. The single-position
// comparisons and the rare cases (a transparent colour in the buffer
// searched, a picture without pixels or larger than the buffer) take plain
// scans; every other search goes to the anchored search and the row kernels
// (SearchImage.cpp, SearchScan.cpp), which give the same first answer.
#include <cstring>

#include "image/BitmapData.h"
#include "image/SearchKernels.h"

namespace brellix {

namespace {

using search::ValueAt;
using search::View;

// The stop flag of the innermost TBDSearchStop of this thread, or null.
thread_local const std::atomic<bool>* t_searchStop = nullptr;

// True when the picture fits at (x, y) of the buffer searched.
bool Fits(const View& buffer, const View& picture, int64_t x, int64_t y) {
  return x >= 0 && y >= 0 && x + picture.width <= buffer.width &&
         y + picture.height <= buffer.height;
}

// Compares the picture with the buffer at a position where it fits. Rows are
// visited in the picture's memory order (bottom row first), each from left to
// right; the first pair that disagrees ends the comparison.
template <typename PixelsAgree>
bool Compare(const View& buffer, const View& picture, int32_t x, int32_t y,
             const PixelsAgree& agree) {
  if (picture.width <= 0 || picture.height <= 0) return true;
  const int64_t rowLength = 3 * static_cast<int64_t>(picture.width);
  const uint8_t* pictureRow = picture.bits;
  // The picture's bottom row lies over buffer row y + height - 1.
  const uint8_t* bufferRow = buffer.Row(y + picture.height - 1) + 3 * static_cast<int64_t>(x);
  for (int32_t row = 0; row < picture.height; ++row) {
    for (int64_t offset = 0; offset < rowLength; offset += 3) {
      if (!agree(ValueAt(bufferRow + offset), ValueAt(pictureRow + offset))) return false;
    }
    pictureRow += picture.lineBytes;
    bufferRow += buffer.lineBytes;
  }
  return true;
}

// Exact comparison with no transparent colour on either side: whole rows at once.
bool CompareRows(const View& buffer, const View& picture, int32_t x, int32_t y) {
  if (picture.width <= 0 || picture.height <= 0) return true;
  const size_t rowLength = 3 * static_cast<size_t>(picture.width);
  const uint8_t* pictureRow = picture.bits;
  const uint8_t* bufferRow = buffer.Row(y + picture.height - 1) + 3 * static_cast<int64_t>(x);
  for (int32_t row = 0; row < picture.height; ++row) {
    if (std::memcmp(bufferRow, pictureRow, rowLength) != 0) return false;
    pictureRow += picture.lineBytes;
    bufferRow += buffer.lineBytes;
  }
  return true;
}

bool MatchExact(const View& buffer, const View& picture, int32_t x, int32_t y) {
  if (!buffer.HasTransparent() && !picture.HasTransparent()) {
    return CompareRows(buffer, picture, x, y);
  }
  return Compare(buffer, picture, x, y, [&](uint32_t h, uint32_t p) {
    return h == buffer.transparent || p == picture.transparent || h == p;
  });
}

bool MatchTolerant(const View& buffer, const View& picture, const TBDTolerance& tolerance,
                   int32_t x, int32_t y) {
  return Compare(buffer, picture, x, y, [&](uint32_t h, uint32_t p) {
    return h == buffer.transparent || p == picture.transparent || ColorsMatch(h, p, tolerance);
  });
}

// Tries every position, the top row of positions first and each row from left
// to right, and reports the first one `match` accepts.
template <typename Match>
bool FindPosition(const View& buffer, const View& picture, int32_t& X, int32_t& Y,
                  const Match& match) {
  const int64_t lastX = static_cast<int64_t>(buffer.width) - picture.width;
  const int64_t lastY = static_cast<int64_t>(buffer.height) - picture.height;
  // lastX, lastY < 2^31 since picture sizes are never negative here. A
  // picture that cannot fit has no position: the rows are not walked.
  if (picture.width >= 0 && picture.height >= 0 && lastX >= 0 && lastY >= 0) {
    for (int64_t y = 0; y <= lastY; ++y) {
      if (TBDSearchStop::Requested()) break;
      for (int64_t x = 0; x <= lastX; ++x) {
        if (match(static_cast<int32_t>(x), static_cast<int32_t>(y))) {
          X = static_cast<int32_t>(x);
          Y = static_cast<int32_t>(y);
          return true;
        }
      }
    }
  }
  X = -1;
  Y = -1;
  return false;
}

// True when the anchored search can take the picture: it needs a buffer
// without a transparent colour and a picture of at least one pixel that fits.
bool Anchorable(const View& buffer, const View& picture) {
  return !buffer.HasTransparent() && picture.width > 0 && picture.height > 0 &&
         picture.width <= buffer.width && picture.height <= buffer.height;
}

}  // namespace

TBDSearchStop::TBDSearchStop(const std::atomic<bool>& Stop) : m_outer(t_searchStop) {
  t_searchStop = &Stop;
}

TBDSearchStop::~TBDSearchStop() {
  t_searchStop = m_outer;
}

bool TBDSearchStop::Requested() {
  return t_searchStop != nullptr && t_searchStop->load(std::memory_order_relaxed);
}

uint32_t SwapRedBlue(uint32_t Value) {
  return ((Value & 0xffu) << 16) | (Value & 0xff00u) | ((Value >> 16) & 0xffu);
}

bool ColorsMatch(uint32_t A, uint32_t B, const TBDTolerance& Tolerance) {
  // Differences and tolerances are compared in 64 bits, so that the negation
  // of the most negative tolerance cannot overflow.
  const auto agrees = [](uint32_t a, uint32_t b, int32_t tolerance) {
    const int64_t d = static_cast<int64_t>(a & 0xffu) - static_cast<int64_t>(b & 0xffu);
    return d <= tolerance && d >= -static_cast<int64_t>(tolerance);
  };
  return agrees(A, B, Tolerance.Blue) && agrees(A >> 8, B >> 8, Tolerance.Green) &&
         agrees(A >> 16, B >> 16, Tolerance.Red);
}

bool TBDBitmapData::MatchAt(const TBDBitmapData& Picture, int32_t X, int32_t Y) const {
  const View buffer(*this);
  const View picture(Picture);
  if (picture.width < 0 || picture.height < 0 || !Fits(buffer, picture, X, Y)) return false;
  return MatchExact(buffer, picture, X, Y);
}

bool TBDBitmapData::MatchAtTolerant(const TBDBitmapData& Picture, const TBDTolerance& Tolerance,
                                    int32_t X, int32_t Y) const {
  const View buffer(*this);
  const View picture(Picture);
  if (picture.width < 0 || picture.height < 0 || !Fits(buffer, picture, X, Y)) return false;
  return MatchTolerant(buffer, picture, Tolerance, X, Y);
}

bool TBDBitmapData::FindImage(const TBDBitmapData& Picture, int32_t& X, int32_t& Y) const {
  const View buffer(*this);
  const View picture(Picture);
  if (Anchorable(buffer, picture)) return search::FindPicture(buffer, picture, {}, X, Y);
  return FindPosition(buffer, picture, X, Y,
                      [&](int32_t x, int32_t y) { return MatchExact(buffer, picture, x, y); });
}

bool TBDBitmapData::FindImageTolerant(const TBDBitmapData& Picture, const TBDTolerance& Tolerance,
                                      int32_t& X, int32_t& Y) const {
  const View buffer(*this);
  const View picture(Picture);
  if (Anchorable(buffer, picture)) {
    return search::FindPicture(buffer, picture, search::ChannelLimits::From(Tolerance), X, Y);
  }
  return FindPosition(buffer, picture, X, Y, [&](int32_t x, int32_t y) {
    return MatchTolerant(buffer, picture, Tolerance, x, y);
  });
}

bool TBDBitmapData::FindImageInRows(const TBDBitmapData& Picture, const TBDTolerance* Tolerance,
                                    TBDRowSupply& Rows, int32_t& X, int32_t& Y) const {
  const View buffer(*this);
  const View picture(Picture);
  if (Anchorable(buffer, picture)) {
    const search::ChannelLimits limits =
        Tolerance != nullptr ? search::ChannelLimits::From(*Tolerance) : search::ChannelLimits{};
    return search::FindPictureInRows(buffer, Rows, picture, limits, X, Y);
  }
  if (buffer.height > 0 && !Rows.NeedRows(0, buffer.height - 1, buffer.width)) {
    X = -1;
    Y = -1;
    return false;
  }
  return Tolerance != nullptr ? FindImageTolerant(Picture, *Tolerance, X, Y)
                              : FindImage(Picture, X, Y);
}

bool TBDBitmapData::FindColor(uint32_t Color, int32_t& X, int32_t& Y) const {
  if (Color > 0xffffffu) {
    // Bits 24-31 are set: no pixel value equals it.
    X = -1;
    Y = -1;
    return false;
  }
  const uint8_t colour[3] = {static_cast<uint8_t>(Color), static_cast<uint8_t>(Color >> 8),
                             static_cast<uint8_t>(Color >> 16)};
  return search::FindPixel(View(*this), colour, {}, X, Y);
}

bool TBDBitmapData::FindColorTolerant(uint32_t Color, const TBDTolerance& Tolerance, int32_t& X,
                                      int32_t& Y) const {
  // Bits 24-31 of the colour play no part.
  const uint8_t colour[3] = {static_cast<uint8_t>(Color), static_cast<uint8_t>(Color >> 8),
                             static_cast<uint8_t>(Color >> 16)};
  return search::FindPixel(View(*this), colour, search::ChannelLimits::From(Tolerance), X, Y);
}

}  // namespace brellix
