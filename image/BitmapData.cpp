#include "image/BitmapData.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/ScreenCapture.h"

namespace brellix {

namespace {

constexpr int32_t kHeaderBytes = 54;
constexpr int32_t kFileHeaderBytes = 14;
constexpr int32_t kInfoHeaderBytes = 40;
constexpr int32_t kPelsPerMeter = 3780;  // 96 dots per inch
constexpr int64_t kMaxInt32 = std::numeric_limits<int32_t>::max();

// Bytes per row of `width` 24-bit pixels, padded to a multiple of 4.
int64_t RowBytes(int64_t width) {
  return ((width * 24 + 31) / 32) * 4;
}

uint16_t ReadU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void WriteU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void WriteU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

TBDBitmapData::TBDBitmapData(std::string Name) : m_name(std::move(Name)) {}

TBDBitmapData::~TBDBitmapData() {
  std::free(m_bits);
}

uint32_t TBDBitmapData::PixelAt(int32_t x, int32_t y) const {
  if (!HasPixels() || x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
  const uint8_t* p = m_bits + static_cast<int64_t>(m_height - 1 - y) * m_lineBytes + 3 * x;
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16);
}

bool TBDBitmapData::SetSize(int32_t Width, int32_t Height) {
  m_lastError.clear();
  const bool needsMemory = Width > 0 && Height > 0;
  // The same size returns at once, unless an earlier allocation for it failed:
  // then the memory is asked for again rather than answering true with none.
  if (Width == m_width && Height == m_height && (!needsMemory || m_bits != nullptr)) return true;

  m_width = Width;
  m_height = Height;
  // A negative width or height holds no pixels, like 0.
  const int64_t pixelsPerRow = std::max<int32_t>(Width, 0);
  const int64_t lineBytes = RowBytes(pixelsPerRow);
  // Rows that fit in 32 bits keep the product below 2^62.
  const bool rowFits = lineBytes <= kMaxInt32;
  const int64_t dataSize = needsMemory && rowFits ? lineBytes * Height : 0;
  // Without pixels nothing needs to be held, however long a row would be.
  const bool fits = !needsMemory || (rowFits && dataSize <= kMaxInt32);
  m_lineBytes = rowFits ? static_cast<int32_t>(lineBytes) : 0;
  m_padBytes = rowFits ? static_cast<int32_t>(lineBytes - 3 * pixelsPerRow) : 0;
  if (fits) {
    m_dataSize = static_cast<int32_t>(dataSize);
    if (m_dataSize <= m_capacity) return true;
  }

  // A size whose rows or data cannot be counted in 32 bits cannot be held
  // either: it fails as an allocation does.
  std::free(m_bits);
  m_bits = nullptr;
  m_capacity = 0;
  if (fits) m_bits = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(dataSize), 1));
  if (m_bits == nullptr) {
    m_dataSize = 0;
    m_lastError = BitmapMessages::OutOfMemory;
    return false;
  }
  m_capacity = m_dataSize;
  return true;
}

void TBDBitmapData::Clear() {
  m_width = 0;
  m_height = 0;
  m_lineBytes = 0;
  m_dataSize = 0;
  m_capacity = 0;
  m_transparentColor = -1;
  std::free(m_bits);
  m_bits = nullptr;
  m_lastError.clear();
}

bool TBDBitmapData::Assign(const TBDBitmapData& Source) {
  if (&Source == this) return true;
  if (!SetSize(Source.m_width, Source.m_height)) return false;
  m_transparentColor = Source.m_transparentColor;
  if (HasPixels() && Source.HasPixels()) std::memcpy(m_bits, Source.m_bits, m_dataSize);
  return true;
}

bool TBDBitmapData::SamePicture(const TBDBitmapData& Other) const {
  if (m_width != Other.m_width || m_height != Other.m_height ||
      m_transparentColor != Other.m_transparentColor || HasPixels() != Other.HasPixels()) {
    return false;
  }
  return !HasPixels() || std::memcmp(m_bits, Other.m_bits, m_dataSize) == 0;
}

bool TBDBitmapData::LoadFromStream(TStream* Stream, int32_t TransparentColor) {
  if (Stream == nullptr) {
    m_lastError = BitmapMessages::NoStream;
    return false;
  }
  uint8_t fileHeader[kFileHeaderBytes] = {};
  uint8_t infoHeader[kInfoHeaderBytes] = {};
  const int32_t fileRead = Stream->Read(fileHeader, kFileHeaderBytes);
  const int32_t infoRead = Stream->Read(infoHeader, kInfoHeaderBytes);

  // Only 24-bit uncompressed bottom-up pictures with the 40-byte header are
  // taken, and only sizes whose rows and data count in 32 bits: everything is
  // checked before the buffer changes or any memory is sized from it.
  bool valid = fileRead == kFileHeaderBytes && infoRead == kInfoHeaderBytes &&
               fileHeader[0] == 'B' && fileHeader[1] == 'M' && ReadU32(infoHeader) == 40 &&
               ReadU16(infoHeader + 14) == 24 && ReadU32(infoHeader + 16) == 0;
  const int32_t width = static_cast<int32_t>(ReadU32(infoHeader + 4));
  const int32_t height = static_cast<int32_t>(ReadU32(infoHeader + 8));
  if (valid) {
    const int64_t lineBytes = RowBytes(width);
    valid = width >= 0 && height >= 0 && lineBytes <= kMaxInt32 && lineBytes * height <= kMaxInt32;
  }
  if (!valid) {
    m_lastError = BitmapMessages::WrongFormat;
    return false;
  }

  m_transparentColor = TransparentColor;
  if (!SetSize(width, height)) return false;
  // The pixel rows follow the 54 header bytes, whatever bfOffBits says.
  const int32_t got = m_dataSize > 0 ? Stream->Read(m_bits, m_dataSize) : 0;
  if (got != m_dataSize) {
    m_lastError = BitmapMessages::ReadIncomplete;
    return false;
  }
  m_lastError.clear();
  return true;
}

bool TBDBitmapData::SaveToStream(TStream* Stream) {
  if (Stream == nullptr) {
    m_lastError = BitmapMessages::NoStream;
    return false;
  }
  // A buffer left without memory by a failed allocation is written as an
  // empty picture, so that no header promises rows that do not follow.
  const bool empty = m_width > 0 && m_height > 0 && !HasPixels();
  const int32_t width = empty ? 0 : m_width;
  const int32_t height = empty ? 0 : m_height;
  const int32_t dataSize = empty ? 0 : m_dataSize;

  uint8_t fileHeader[kFileHeaderBytes] = {};
  fileHeader[0] = 'B';
  fileHeader[1] = 'M';
  WriteU32(fileHeader + 2, static_cast<uint32_t>(dataSize) + kHeaderBytes);
  WriteU32(fileHeader + 10, kHeaderBytes);

  uint8_t infoHeader[kInfoHeaderBytes] = {};
  WriteU32(infoHeader, kInfoHeaderBytes);
  WriteU32(infoHeader + 4, static_cast<uint32_t>(width));
  WriteU32(infoHeader + 8, static_cast<uint32_t>(height));
  WriteU16(infoHeader + 12, 1);
  WriteU16(infoHeader + 14, 24);
  WriteU32(infoHeader + 20, static_cast<uint32_t>(dataSize));
  WriteU32(infoHeader + 24, kPelsPerMeter);
  WriteU32(infoHeader + 28, kPelsPerMeter);

  // All three writes are made even when one of them falls short.
  int64_t written = Stream->Write(fileHeader, kFileHeaderBytes);
  written += Stream->Write(infoHeader, kInfoHeaderBytes);
  written += Stream->Write(dataSize > 0 ? m_bits : infoHeader, dataSize);
  if (written != static_cast<int64_t>(dataSize) + kHeaderBytes) {
    m_lastError = BitmapMessages::WriteIncomplete;
    return false;
  }
  m_lastError.clear();
  return true;
}

TScreenRect CopyScreenRect(const platform::IScreenCapture& Screen, int32_t Left, int32_t Top,
                           int32_t Width, int32_t Height) {
  const int32_t screenWidth = Screen.ScreenWidth();
  const int32_t screenHeight = Screen.ScreenHeight();
  if (Left < 0 || Left >= screenWidth) Left = 0;
  if (Top < 0 || Top >= screenHeight) Top = 0;
  // A width or height of 0 or less reaches to the screen's edge.
  const auto toEdge = [](int32_t screenSize, int32_t start) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(static_cast<int64_t>(screenSize) - start, 0, kMaxInt32));
  };
  if (Width <= 0) Width = toEdge(screenWidth, Left);
  if (Height <= 0) Height = toEdge(screenHeight, Top);
  return {Left, Top, Width, Height};
}

bool TBDBitmapData::CopyScreen(platform::IScreenCapture* Screen, int32_t Left, int32_t Top,
                               int32_t Width, int32_t Height) {
  if (Screen == nullptr) {
    m_lastError = BitmapMessages::CaptureFailed;
    return false;
  }
  const TScreenRect rect = CopyScreenRect(*Screen, Left, Top, Width, Height);
  Left = rect.Left;
  Top = rect.Top;
  Width = rect.Width;
  Height = rect.Height;

  if (!SetSize(Width, Height)) return false;
  // A rectangle without pixels (a screen of size 0) has nothing to copy.
  if (!HasPixels()) return true;

  switch (Screen->Capture(Left, Top, Width, Height, m_bits, m_lineBytes)) {
    case platform::CaptureResult::Ok:
      break;
    case platform::CaptureResult::CaptureFailed:
    case platform::CaptureResult::DesktopLost:
      m_lastError = BitmapMessages::CaptureFailed;
      return false;
    case platform::CaptureResult::ExtractFailed:
    default:
      m_lastError = BitmapMessages::ExtractFailed;
      return false;
  }
  // The fill bytes are cleared so that a copied picture always writes the same
  // stream (and the same picture text) for the same pixels.
  if (m_padBytes > 0) {
    for (int32_t row = 0; row < m_height; ++row) {
      std::memset(
          m_bits + static_cast<int64_t>(row) * m_lineBytes + 3 * static_cast<int64_t>(Width), 0,
          static_cast<size_t>(m_padBytes));
    }
  }
  m_lastError.clear();
  return true;
}

}  // namespace brellix
