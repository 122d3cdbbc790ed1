/*
 * Copies a rectangle of a captured shared-memory frame into a bitmap of three bytes per pixel,
 * blue first, whose rows run from the bottom up. One table of formats decides both what
 * IsReadableShmFormat accepts and how ConvertFrameToRows takes the channels apart. The rectangle
 * is given in upright coordinates, as seen after the output's turn and flip; the common layout
 * goes row by row, the others pixel by pixel.
 */
#include "platform/wayland/WaylandPixels.h"

#include <wayland-client-protocol.h>

#include <array>

#include "platform/PixelRows.h"

namespace brellix::platform {

namespace {

// Where the channels of a format lie in its 32-bit little-endian word.
struct Layout {
  uint32_t Format;
  int RedShift;
  int GreenShift;
  int BlueShift;
  int Bits;  // per channel: 8 or 10
};

// Alpha or unused bits are not listed, since the output has no room for them.
constexpr std::array<Layout, 16> kLayouts = {{
    {WL_SHM_FORMAT_ARGB8888, 16, 8, 0, 8},
    {WL_SHM_FORMAT_XRGB8888, 16, 8, 0, 8},
    {WL_SHM_FORMAT_ABGR8888, 0, 8, 16, 8},
    {WL_SHM_FORMAT_XBGR8888, 0, 8, 16, 8},
    {WL_SHM_FORMAT_RGBA8888, 24, 16, 8, 8},
    {WL_SHM_FORMAT_RGBX8888, 24, 16, 8, 8},
    {WL_SHM_FORMAT_BGRA8888, 8, 16, 24, 8},
    {WL_SHM_FORMAT_BGRX8888, 8, 16, 24, 8},
    {WL_SHM_FORMAT_ARGB2101010, 20, 10, 0, 10},
    {WL_SHM_FORMAT_XRGB2101010, 20, 10, 0, 10},
    {WL_SHM_FORMAT_ABGR2101010, 0, 10, 20, 10},
    {WL_SHM_FORMAT_XBGR2101010, 0, 10, 20, 10},
    {WL_SHM_FORMAT_RGBA1010102, 22, 12, 2, 10},
    {WL_SHM_FORMAT_RGBX1010102, 22, 12, 2, 10},
    {WL_SHM_FORMAT_BGRA1010102, 2, 12, 22, 10},
    {WL_SHM_FORMAT_BGRX1010102, 2, 12, 22, 10},
}};

const Layout* FindLayout(uint32_t format) {
  for (const Layout& layout : kLayouts) {
    if (layout.Format == format) return &layout;
  }
  return nullptr;
}

bool Turned(int32_t transform) {
  return (transform & 1) != 0;
}

// Put together byte by byte, so that neither the host's byte order nor the pointer's alignment
// matters.
uint32_t Word(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

int32_t ShmFrame::UprightWidth() const {
  return Turned(Transform) ? Height : Width;
}

int32_t ShmFrame::UprightHeight() const {
  return Turned(Transform) ? Width : Height;
}

bool IsReadableShmFormat(uint32_t format) {
  return FindLayout(format) != nullptr;
}

// Checks the frame and the rectangle and returns false before anything is written; the caller must
// make the rectangle at (column, row) fit into outHeight rows of lineBytes each.
bool ConvertFrameToRows(const ShmFrame& frame, int32_t left, int32_t top, int32_t width,
                        int32_t height, uint8_t* bits, int32_t lineBytes, int32_t outHeight,
                        int32_t column, int32_t row) {
  const Layout* layout = FindLayout(frame.Format);
  if (layout == nullptr || frame.Data == nullptr || width <= 0 || height <= 0 || left < 0 ||
      top < 0 || frame.Transform < 0 || frame.Transform > 7 ||
      int64_t{frame.Stride} < int64_t{frame.Width} * 4) {
    return false;
  }
  // Added in 64 bits, since a large left and width could overflow 32.
  if (int64_t{left} + width > frame.UprightWidth() ||
      int64_t{top} + height > frame.UprightHeight()) {
    return false;
  }
  const int32_t lastX = frame.Width - 1;
  const int32_t lastY = frame.Height - 1;
  auto outRow = [&](int32_t y) {
    return bits + static_cast<int64_t>(outHeight - 1 - (row + y)) * lineBytes + 3 * column;
  };
  auto bufferRow = [&](int32_t y) {
    return frame.Data + static_cast<int64_t>(frame.YInvert ? lastY - y : y) * frame.Stride;
  };

  // The usual frame: upright, blue, green, red, unused in memory order.
  if (frame.Transform == 0 && layout->Bits == 8 && layout->RedShift == 16 &&
      layout->BlueShift == 0) {
    const RowCopy copyRow = CopyRow32();
    for (int32_t y = 0; y < height; ++y) copyRow(bufferRow(top + y) + 4 * left, outRow(y), width);
    return true;
  }

  // Every other frame, pixel by pixel. The upright pixel (u, v) comes from
  // the buffer pixel that the output's flip, then its turn, brought there.
  const uint32_t max = (1u << layout->Bits) - 1;
  // Ten-bit channels lose their two lowest bits, so 1023 becomes 255; for eight bits the shift is
  // 0.
  const int drop = layout->Bits - 8;
  const bool flipped = frame.Transform >= 4;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* dst = outRow(y);
    const int32_t v = top + y;
    for (int32_t x = 0; x < width; ++x, dst += 3) {
      // A flipped output mirrors the upright picture left to right first.
      const int32_t u = flipped ? frame.UprightWidth() - 1 - (left + x) : left + x;
      int32_t px = u;
      int32_t py = v;
      // The low two bits are the turn. With a 1920x1080 buffer and transform 1 the upright size is
      // 1080x1920: (0, 0) reads buffer pixel (0, 1079) and (1079, 1919) reads (1919, 0), so
      // opposite corners stay inside the buffer.
      switch (frame.Transform & 3) {
        case 1:  // 90 degrees
          px = v;
          py = lastY - u;
          break;
        case 2:  // 180 degrees
          px = lastX - u;
          py = lastY - v;
          break;
        case 3:  // 270 degrees
          px = lastX - v;
          py = u;
          break;
        default:
          break;
      }
      const uint32_t word = Word(bufferRow(py) + 4 * static_cast<int64_t>(px));
      dst[0] = static_cast<uint8_t>(((word >> layout->BlueShift) & max) >> drop);
      dst[1] = static_cast<uint8_t>(((word >> layout->GreenShift) & max) >> drop);
      dst[2] = static_cast<uint8_t>(((word >> layout->RedShift) & max) >> drop);
    }
  }
  return true;
}

}  // namespace brellix::platform
