#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "image/Streams.h"

namespace brellix {

namespace platform {
class IScreenCapture;
}

class TBitmap;

// Per-channel tolerance of the tolerant comparisons: a channel agrees when its
// difference lies within [-tolerance, +tolerance]; a negative one accepts nothing.
struct TBDTolerance {
  int32_t Red = 0;
  int32_t Green = 0;
  int32_t Blue = 0;
};

// The buffer's failure texts, UTF-8.
namespace BitmapMessages {
inline constexpr const char* OutOfMemory = "内存不足！";
inline constexpr const char* NoStream = "没有指定数据流！";
inline constexpr const char* WrongFormat = "错误的数据格式！";
inline constexpr const char* ReadIncomplete = "读取的数据不完整！";
inline constexpr const char* WriteIncomplete = "写入的数据不完整！";
inline constexpr const char* NoBitmap = "没有指定位图！";
inline constexpr const char* CaptureFailed = "截图失败！";
inline constexpr const char* ExtractFailed = "提取数据失败！";
}  // namespace BitmapMessages

// Exchanges bits 0-7 and 16-23 and clears bits 24-31: a form-library colour
// (red lowest) becomes a pixel value (blue lowest) and back.
uint32_t SwapRedBlue(uint32_t Value);

// True when every channel of the pixel values A and B differs by at most the
// channel's tolerance. Bits 24-31 play no part.
bool ColorsMatch(uint32_t A, uint32_t B, const TBDTolerance& Tolerance);

// While one lives on a thread, the searches made on that thread look at
// `Stop` before every row of positions and give up, answering "not found",
// once it is set (from any thread). Scopes nest; the innermost counts.
class TBDSearchStop {
 public:
  explicit TBDSearchStop(const std::atomic<bool>& Stop);
  ~TBDSearchStop();
  TBDSearchStop(const TBDSearchStop&) = delete;
  TBDSearchStop& operator=(const TBDSearchStop&) = delete;

  // True when the innermost scope of this thread has been told to stop.
  static bool Requested();

 private:
  const std::atomic<bool>* m_outer;
};

// The rectangle of the screen that CopyScreen(Screen, Left, Top, Width,
// Height) copies, after its rules for edges outside the screen and for sizes
// of 0 or less.
struct TScreenRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  bool operator==(const TScreenRect&) const = default;
};
TScreenRect CopyScreenRect(const platform::IScreenCapture& Screen, int32_t Left, int32_t Top,
                           int32_t Width, int32_t Height);

// The rows of a buffer that hold their pixels only once a search asks for
// them: a grab kept in the screen's own format and converted piece by
// piece, so that a search which reads a few rows converts only those.
class TBDRowSupply {
 public:
  virtual ~TBDRowSupply() = default;
  // Makes the pixels Left..Right - 1 of rows First..Last (counted from the
  // top-left, inclusive) hold their values. False when they cannot be had:
  // the search then gives up and answers "not found", which the supply's
  // owner must not take as an answer.
  virtual bool Need(int32_t First, int32_t Last, int32_t Left, int32_t Right) = 0;
  // Every pixel of rows First..Last.
  bool NeedRows(int32_t First, int32_t Last, int32_t Width) { return Need(First, Last, 0, Width); }
  // Row `Row` where the supply keeps it unconverted, four bytes a pixel
  // (blue, green, red, unused), for a search that only looks: null when it
  // keeps none so, and then Need fills the buffer's row. A supply that keeps
  // its rows so keeps all of them, unchanged, until it has filled them all
  // into the buffer or they are gone: null for a row it gave before, while a
  // row is still unfilled, means they are gone, and Need then fails too.
  virtual const uint8_t* Row32(int32_t /*Row*/) { return nullptr; }
};

// One picture of 24-bit pixels in the layout of an uncompressed bottom-up BMP:
// blue, green, red; rows padded to 4 bytes; bottom row first. Operations that
// can fail answer false and leave the reason in LastError().
class TBDBitmapData {
 public:
  explicit TBDBitmapData(std::string Name = {});
  ~TBDBitmapData();
  TBDBitmapData(const TBDBitmapData&) = delete;
  TBDBitmapData& operator=(const TBDBitmapData&) = delete;

  const std::string& Name() const { return m_name; }
  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }
  int32_t TransparentColor() const { return m_transparentColor; }
  int32_t LineBytes() const { return m_lineBytes; }
  int32_t PadBytes() const { return m_padBytes; }
  int32_t DataSize() const { return m_dataSize; }
  int32_t Capacity() const { return m_capacity; }
  uint8_t* Bits() { return m_bits; }
  const uint8_t* Bits() const { return m_bits; }
  const std::string& LastError() const { return m_lastError; }

  // True when the buffer holds pixel memory for every pixel of its size.
  bool HasPixels() const { return m_dataSize > 0 && m_bits != nullptr; }
  // The pixel value (red in bits 16-23) at (x, y) counted from the top-left;
  // 0 outside the picture or when no pixel memory is held.
  uint32_t PixelAt(int32_t x, int32_t y) const;

  bool SetSize(int32_t Width, int32_t Height);
  void Clear();
  // Makes this buffer a copy of Source: size, transparent colour and every
  // byte of the rows. False (out of memory) as SetSize.
  bool Assign(const TBDBitmapData& Source);
  // True when both have the same size, transparent colour and pixels.
  bool SamePicture(const TBDBitmapData& Other) const;
  bool LoadFromStream(TStream* Stream, int32_t TransparentColor);
  bool SaveToStream(TStream* Stream);
  // Copies a rectangle of the primary screen through `Screen`. Left/Top outside
  // the screen become 0; a width or height of 0 or less reaches to the screen's
  // right or bottom edge; nothing else is clamped.
  bool CopyScreen(platform::IScreenCapture* Screen, int32_t Left, int32_t Top, int32_t Width,
                  int32_t Height);

  // Comparisons and searches; they change neither buffer nor LastError.
  bool MatchAt(const TBDBitmapData& Picture, int32_t X, int32_t Y) const;
  bool MatchAtTolerant(const TBDBitmapData& Picture, const TBDTolerance& Tolerance, int32_t X,
                       int32_t Y) const;
  bool FindImage(const TBDBitmapData& Picture, int32_t& X, int32_t& Y) const;
  bool FindImageTolerant(const TBDBitmapData& Picture, const TBDTolerance& Tolerance, int32_t& X,
                         int32_t& Y) const;
  // FindImage (Tolerance null) or FindImageTolerant over this buffer while
  // `Rows` fills its rows on demand: on a large buffer and a picture of 16
  // rows or more, the search looks at one row in every picture height and
  // fills only the rows where the picture may lie. The same answer as the
  // plain search over the filled buffer.
  bool FindImageInRows(const TBDBitmapData& Picture, const TBDTolerance* Tolerance,
                       TBDRowSupply& Rows, int32_t& X, int32_t& Y) const;
  bool FindColor(uint32_t Color, int32_t& X, int32_t& Y) const;
  bool FindColorTolerant(uint32_t Color, const TBDTolerance& Tolerance, int32_t& X,
                         int32_t& Y) const;

 private:
  // Fills a display bitmap (the Qt side of this unit) and reports its own
  // failure through LastError.
  friend bool SaveToBitmap(TBDBitmapData& Data, TBitmap* Bitmap);

  std::string m_name;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_transparentColor = -1;
  int32_t m_lineBytes = 0;
  int32_t m_padBytes = 0;
  int32_t m_dataSize = 0;
  int32_t m_capacity = 0;
  uint8_t* m_bits = nullptr;
  std::string m_lastError;
};

}  // namespace brellix
