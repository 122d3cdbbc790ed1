#pragma once

// A deliberately plain statement of the picture and colour searches, pixel by
// pixel through PixelAt, for comparison with the buffer's own scans.

#include <cstdint>

#include "image/BitmapData.h"
#include "platform/Point.h"

namespace brellix::reference {

// Sizes a search sees: a buffer sized without pixel memory counts as empty.
inline int64_t SeenWidth(const TBDBitmapData& d) {
  return d.Width() > 0 && d.Height() > 0 && !d.HasPixels() ? 0 : d.Width();
}
inline int64_t SeenHeight(const TBDBitmapData& d) {
  return d.Width() > 0 && d.Height() > 0 && !d.HasPixels() ? 0 : d.Height();
}

inline bool ChannelAgrees(uint32_t a, uint32_t b, int shift, int32_t tolerance) {
  const int64_t d = static_cast<int64_t>((a >> shift) & 0xff) - ((b >> shift) & 0xff);
  return -static_cast<int64_t>(tolerance) <= d && d <= tolerance;
}

inline bool Near(uint32_t a, uint32_t b, const TBDTolerance& t) {
  return ChannelAgrees(a, b, 16, t.Red) && ChannelAgrees(a, b, 8, t.Green) &&
         ChannelAgrees(a, b, 0, t.Blue);
}

// The picture lies at (x, y) of the buffer; exact when `tolerance` is null.
inline bool MatchAt(const TBDBitmapData& buffer, const TBDBitmapData& picture, int64_t x, int64_t y,
                    const TBDTolerance* tolerance = nullptr) {
  const int64_t pw = SeenWidth(picture);
  const int64_t ph = SeenHeight(picture);
  if (pw < 0 || ph < 0 || x < 0 || y < 0) return false;
  if (x + pw > SeenWidth(buffer) || y + ph > SeenHeight(buffer)) return false;
  const auto bufferTransparent = static_cast<uint32_t>(buffer.TransparentColor());
  const auto pictureTransparent = static_cast<uint32_t>(picture.TransparentColor());
  for (int64_t j = 0; j < ph; ++j) {
    for (int64_t i = 0; i < pw; ++i) {
      const uint32_t p = picture.PixelAt(static_cast<int32_t>(i), static_cast<int32_t>(j));
      const uint32_t h = buffer.PixelAt(static_cast<int32_t>(x + i), static_cast<int32_t>(y + j));
      const bool same = tolerance ? Near(h, p, *tolerance) : h == p;
      if (!(h == bufferTransparent || p == pictureTransparent || same)) return false;
    }
  }
  return true;
}

// The first position, top row first and left to right, or (-1, -1).
inline TPoint FindImage(const TBDBitmapData& buffer, const TBDBitmapData& picture,
                        const TBDTolerance* tolerance = nullptr) {
  for (int64_t y = 0; y <= SeenHeight(buffer) - SeenHeight(picture); ++y) {
    for (int64_t x = 0; x <= SeenWidth(buffer) - SeenWidth(picture); ++x) {
      if (MatchAt(buffer, picture, x, y, tolerance)) {
        return {static_cast<int32_t>(x), static_cast<int32_t>(y)};
      }
    }
  }
  return kNotFound;
}

// The first pixel of the colour, top row first and left to right, or (-1, -1).
inline TPoint FindColor(const TBDBitmapData& buffer, uint32_t color,
                        const TBDTolerance* tolerance = nullptr) {
  for (int64_t y = 0; y < SeenHeight(buffer); ++y) {
    for (int64_t x = 0; x < SeenWidth(buffer); ++x) {
      const uint32_t h = buffer.PixelAt(static_cast<int32_t>(x), static_cast<int32_t>(y));
      if (tolerance ? Near(h, color, *tolerance) : h == color) {
        return {static_cast<int32_t>(x), static_cast<int32_t>(y)};
      }
    }
  }
  return kNotFound;
}

// The comparisons of pixel pairs a plain picture search makes: every
// position in order up to the first that matches, at each the picture's
// pixels in its memory order (bottom row first, each row from the left) up to
// the first that disagrees. Exact when `tolerance` is null; transparent
// colours agree as in MatchAt.
inline int64_t PlainImageComparisons(const TBDBitmapData& buffer, const TBDBitmapData& picture,
                                     const TBDTolerance* tolerance = nullptr) {
  const int64_t pw = SeenWidth(picture);
  const int64_t ph = SeenHeight(picture);
  const auto bufferTransparent = static_cast<uint32_t>(buffer.TransparentColor());
  const auto pictureTransparent = static_cast<uint32_t>(picture.TransparentColor());
  int64_t count = 0;
  for (int64_t y = 0; y <= SeenHeight(buffer) - ph; ++y) {
    for (int64_t x = 0; x <= SeenWidth(buffer) - pw; ++x) {
      bool agree = true;
      for (int64_t j = ph - 1; agree && j >= 0; --j) {
        for (int64_t i = 0; agree && i < pw; ++i) {
          ++count;
          const uint32_t p = picture.PixelAt(static_cast<int32_t>(i), static_cast<int32_t>(j));
          const uint32_t h =
              buffer.PixelAt(static_cast<int32_t>(x + i), static_cast<int32_t>(y + j));
          agree = h == bufferTransparent || p == pictureTransparent ||
                  (tolerance ? Near(h, p, *tolerance) : h == p);
        }
      }
      if (agree) return count;
    }
  }
  return count;
}

// The comparisons a plain colour search makes: one per pixel up to the first
// of the colour.
inline int64_t PlainColorComparisons(const TBDBitmapData& buffer, uint32_t color,
                                     const TBDTolerance* tolerance = nullptr) {
  const TPoint at = FindColor(buffer, color, tolerance);
  if (at == kNotFound) return SeenWidth(buffer) * SeenHeight(buffer);
  return int64_t{at.Y} * SeenWidth(buffer) + at.X + 1;
}

}  // namespace brellix::reference
