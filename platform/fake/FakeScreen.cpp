/*
 * Serves grabs from a painted pixel array in two ways: Capture writes 24-bit rows at once, while
 * GrabRows copies the rectangle and lets ConvertGrabbedRows or GrabbedRow32 read it later. Both
 * kinds draw on one grab counter, and a kept grab is readable only while its number equals
 * m_rowsGrab.
 */
#include "platform/fake/FakeScreen.h"

#include <bit>

namespace brellix::platform {

FakeScreen::FakeScreen(int32_t width, int32_t height, uint32_t fill)
    : m_width(width), m_height(height), m_pixels(static_cast<size_t>(width) * height, fill) {}

void FakeScreen::SetPixel(int32_t x, int32_t y, uint32_t value) {
  // Points outside are ignored, so FillRect may overhang the edges. The mask keeps the top byte
  // zero.
  if (x >= 0 && y >= 0 && x < m_width && y < m_height) {
    m_pixels[static_cast<size_t>(y) * m_width + x] = value & 0xffffffu;
  }
}

uint32_t FakeScreen::Pixel(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
  return m_pixels[static_cast<size_t>(y) * m_width + x];
}

void FakeScreen::FillRect(int32_t left, int32_t top, int32_t width, int32_t height,
                          uint32_t value) {
  for (int32_t y = top; y < top + height; ++y) {
    for (int32_t x = left; x < left + width; ++x) SetPixel(x, y, value);
  }
}

uint64_t FakeScreen::GrabRows(int32_t left, int32_t top, int32_t width, int32_t height) {
  // Answering 0 here neither counts as a grab nor ends the one kept before. The sums are widened
  // to 64 bits so that a large left or top cannot overflow past the check.
  if (!m_offerRows || m_forcedResult != CaptureResult::Ok || width <= 0 || height <= 0 ||
      left < 0 || top < 0 || int64_t{left} + width > m_width || int64_t{top} + height > m_height) {
    return 0;
  }
  // Readers must have finished first, since refilling m_grabbed can move or overwrite the memory
  // behind a pointer from GrabbedRow32.
  const KeptGrabGuard::Writing writing(m_guard);
  ++m_captureCount;
  m_grabbed.clear();
  for (int32_t row = 0; row < height; ++row) {
    for (int32_t col = 0; col < width; ++col) m_grabbed.push_back(Pixel(left + col, top + row));
  }
  m_grabWidth = width;
  m_grabHeight = height;
  m_rowsGrab = ++m_grabs;
  return m_rowsGrab;
}

bool FakeScreen::ConvertGrabbedRows(uint64_t grab, int32_t first, int32_t last, int32_t left,
                                    int32_t count, uint8_t* bits, int32_t lineBytes) {
  // Comparing count with the width minus left avoids the overflow that left + count could cause.
  if (grab == 0 || grab != m_rowsGrab || first < 0 || last < first || last >= m_grabHeight ||
      left < 0 || count <= 0 || count > m_grabWidth - left) {
    return false;
  }
  for (int32_t row = first; row <= last; ++row) {
    // Placed by the whole grab's height, not by the rows asked for: in a grab of 3 rows, row 0
    // starts at 2 * lineBytes. Columns likewise keep their place, so left 2 starts at byte 6.
    uint8_t* out = bits + static_cast<int64_t>(m_grabHeight - 1 - row) * lineBytes;
    for (int32_t col = left; col < left + count; ++col) {
      const uint32_t value = m_grabbed[static_cast<size_t>(row) * m_grabWidth + col];
      out[3 * col] = static_cast<uint8_t>(value);
      out[3 * col + 1] = static_cast<uint8_t>(value >> 8);
      out[3 * col + 2] = static_cast<uint8_t>(value >> 16);
    }
  }
  m_convertedPixels += int64_t{count} * (last - first + 1);
  return true;
}

const uint8_t* FakeScreen::GrabbedRow32(uint64_t grab, int32_t row) {
  // On a little-endian machine 0x00112233 lies in memory as 33 22 11 00, which is the promised
  // byte order, so the kept values need no conversion.
  static_assert(std::endian::native == std::endian::little, "pixels as blue, green, red, unused");
  if (grab == 0 || grab != m_rowsGrab || row < 0 || row >= m_grabHeight) return nullptr;
  ++m_rowsGiven;
  // The row is given; another grab comes right after it.
  if (m_rowsBeforeLoss > 0 && --m_rowsBeforeLoss == 0) m_rowsGrab = 0;
  return reinterpret_cast<const uint8_t*>(m_grabbed.data() +
                                          static_cast<size_t>(row) * m_grabWidth);
}

CaptureResult FakeScreen::Capture(int32_t left, int32_t top, int32_t width, int32_t height,
                                  uint8_t* bits, int32_t lineBytes) {
  const KeptGrabGuard::Writing writing(m_guard);
  ++m_captureCount;
  // Whatever GrabRows kept is gone.
  m_rowsGrab = 0;
  // Counted even though Capture keeps nothing, so a forced failure also ends the earlier kept
  // grab.
  ++m_grabs;
  if (m_forcedResult != CaptureResult::Ok) return m_forcedResult;
  for (int32_t row = 0; row < height; ++row) {
    // Rows are stored bottom row first.
    uint8_t* out = bits + static_cast<int64_t>(height - 1 - row) * lineBytes;
    for (int32_t col = 0; col < width; ++col) {
      // Pixel answers 0 beyond the screen, which gives the black filling.
      const uint32_t value = Pixel(left + col, top + row);
      out[3 * col] = static_cast<uint8_t>(value);
      out[3 * col + 1] = static_cast<uint8_t>(value >> 8);
      out[3 * col + 2] = static_cast<uint8_t>(value >> 16);
    }
  }
  return CaptureResult::Ok;
}

}  // namespace brellix::platform
