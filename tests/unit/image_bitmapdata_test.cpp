// The pixel buffer: the memory stream, sizing, BMP streams in and out, and
// copying the screen through a painted fake screen.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image/BitmapData.h"
#include "image/Streams.h"
#include "platform/fake/FakeScreen.h"
#include "tests/support/BmpFixtures.h"

namespace brellix {
namespace {

using test::BmpBytes;
using test::BmpHeader;
using test::BmpOf;
using test::GetLE;
using test::LoadPicture;
using test::PixelRows;
using test::PixelsOf;
using test::SavedBytes;

// The multiplier is odd, so the low 24 bits differ from pixel to pixel for pictures of this size,
// and a swapped row or column shows up. The arithmetic is unsigned and may wrap. Width or height 0
// gives an empty vector.
std::vector<uint32_t> Pattern(int32_t width, int32_t height, uint32_t seed = 0) {
  std::vector<uint32_t> pixels;
  for (int32_t i = 0; i < width * height; ++i) {
    pixels.push_back((seed + 0x9e3779b1u * static_cast<uint32_t>(i + 1)) & 0xffffffu);
  }
  return pixels;
}

// ---- TMemoryStream ---------------------------------------------------------

TEST(MemoryStream, ReadsAndWritesAtThePositionAndGrows) {
  TMemoryStream stream;
  const uint8_t abc[] = {1, 2, 3};
  // The return value is the number of bytes taken, and the position moves on by as much.
  EXPECT_EQ(stream.Write(abc, 3), 3);
  EXPECT_EQ(stream.Position(), 3);
  stream.SetPosition(1);
  const uint8_t xy[] = {8, 9, 10, 11};
  EXPECT_EQ(stream.Write(xy, 4), 4);  // overwrites two, grows by two
  EXPECT_EQ(stream.Bytes(), (std::vector<uint8_t>{1, 8, 9, 10, 11}));

  stream.SetPosition(3);
  uint8_t out[8] = {};
  EXPECT_EQ(stream.Read(out, 8), 2);  // only what is left
  EXPECT_EQ(out[0], 10);
  EXPECT_EQ(out[1], 11);
  EXPECT_EQ(stream.Position(), 5);
  EXPECT_EQ(stream.Read(out, 8), 0);
  EXPECT_EQ(stream.Read(out, 0), 0);
  // Negative counts are treated like 0: nothing is moved and no error is raised.
  EXPECT_EQ(stream.Read(out, -4), 0);
  EXPECT_EQ(stream.Write(abc, -1), 0);

  // A write beyond the end fills the gap with zeros.
  stream.SetPosition(7);
  // The stream ends at 5 and the position is 7, so indexes 5 and 6 are filled with zeros, the byte
  // lands at 7 and the size becomes 8.
  EXPECT_EQ(stream.Write(abc, 1), 1);
  EXPECT_EQ(stream.Bytes(), (std::vector<uint8_t>{1, 8, 9, 10, 11, 0, 0, 1}));
  stream.SetPosition(-5);
  EXPECT_EQ(stream.Position(), 0);

  // A position beyond what memory can hold reads and takes nothing.
  stream.SetPosition(INT64_MAX);
  // Adding the count to this position would overflow 64 bits, so the write has to be refused
  // before the end is worked out. The size stays 8.
  EXPECT_EQ(stream.Write(abc, 3), 0);
  EXPECT_EQ(stream.Read(out, 3), 0);
  EXPECT_EQ(stream.Size(), 8);
}

// ---- Sizing ----------------------------------------------------------------

TEST(BitmapData, NewBufferIsEmpty) {
  const TBDBitmapData data("name kept");
  EXPECT_EQ(data.Name(), "name kept");
  EXPECT_EQ(data.Width(), 0);
  EXPECT_EQ(data.Height(), 0);
  EXPECT_EQ(data.TransparentColor(), -1);
  EXPECT_EQ(data.LineBytes(), 0);
  EXPECT_EQ(data.PadBytes(), 0);
  EXPECT_EQ(data.DataSize(), 0);
  EXPECT_EQ(data.Capacity(), 0);
  EXPECT_EQ(data.Bits(), nullptr);
  EXPECT_EQ(data.LastError(), "");
  EXPECT_FALSE(data.HasPixels());
}

// A row is 3 bytes per pixel rounded up to a multiple of 4. Width 5 needs 15 bytes and takes 16,
// with 1 to fill; width 4 needs exactly 12 and has none. In each case here the fill equals the
// width's remainder by 4.
TEST(BitmapData, RowSizesForNarrowWidths) {
  struct Case {
    int32_t width, lineBytes, padBytes;
  };
  for (const Case c : {Case{1, 4, 1}, {2, 8, 2}, {3, 12, 3}, {4, 12, 0}, {5, 16, 1}}) {
    TBDBitmapData data;
    ASSERT_TRUE(data.SetSize(c.width, 3));
    EXPECT_EQ(data.LineBytes(), c.lineBytes) << c.width;
    EXPECT_EQ(data.PadBytes(), c.padBytes) << c.width;
    EXPECT_EQ(data.DataSize(), 3 * c.lineBytes) << c.width;
    EXPECT_EQ(data.Capacity(), 3 * c.lineBytes) << c.width;
    EXPECT_NE(data.Bits(), nullptr);
  }
}

TEST(BitmapData, SetSizeKeepsMemoryThatFitsAndReallocatesOnlyToGrow) {
  TBDBitmapData data;
  ASSERT_TRUE(data.SetSize(10, 10));
  const uint8_t* memory = data.Bits();
  // A row of 10 pixels takes 30 bytes rounded up to 32, and ten rows make 320.
  EXPECT_EQ(data.Capacity(), 320);

  // The same size returns at once and only empties LastError.
  data.Bits()[0] = 0x5a;
  // The failed load is there only to put a message into LastError, so that the next call has
  // something to empty.
  EXPECT_FALSE(data.LoadFromStream(nullptr, 7));
  EXPECT_TRUE(data.SetSize(10, 10));
  EXPECT_EQ(data.LastError(), "");
  EXPECT_EQ(data.Bits(), memory);
  EXPECT_EQ(data.Bits()[0], 0x5a);

  // Smaller: the memory and Capacity stay.
  EXPECT_TRUE(data.SetSize(3, 2));
  EXPECT_EQ(data.DataSize(), 24);
  EXPECT_EQ(data.Capacity(), 320);
  EXPECT_EQ(data.Bits(), memory);

  // Width or height 0: no pixels, the memory stays.
  EXPECT_TRUE(data.SetSize(0, 10));
  EXPECT_EQ(data.DataSize(), 0);
  EXPECT_EQ(data.Capacity(), 320);
  EXPECT_EQ(data.Bits(), memory);

  // What counts is the total, not the width: 12 pixels take 36 bytes a row, and 8 rows make 288,
  // which fits in the 320 already held.
  EXPECT_TRUE(data.SetSize(12, 8));  // wider, but fits
  EXPECT_EQ(data.DataSize(), 288);
  EXPECT_EQ(data.Capacity(), 320);
  EXPECT_EQ(data.Bits(), memory);
  // Larger: new memory of exactly DataSize.
  EXPECT_TRUE(data.SetSize(20, 20));
  EXPECT_EQ(data.DataSize(), 1200);
  EXPECT_EQ(data.Capacity(), 1200);
  EXPECT_NE(data.Bits(), nullptr);

  // No pixels, however long the rows would be.
  EXPECT_TRUE(data.SetSize(INT32_MAX, 0));
  EXPECT_EQ(data.DataSize(), 0);
  EXPECT_EQ(data.Capacity(), 1200);

  TBDBitmapData fresh;
  // Without earlier memory an empty size allocates nothing, but the width and height asked for are
  // still recorded.
  EXPECT_TRUE(fresh.SetSize(0, 10));
  EXPECT_EQ(fresh.Width(), 0);
  EXPECT_EQ(fresh.Height(), 10);
  EXPECT_EQ(fresh.DataSize(), 0);
  EXPECT_EQ(fresh.Capacity(), 0);
  EXPECT_EQ(fresh.Bits(), nullptr);
}

TEST(BitmapData, ClearEmptiesTheBufferButKeepsTheName) {
  TBDBitmapData data("n");
  ASSERT_TRUE(LoadPicture(data, 3, 3, Pattern(3, 3), 0x123456));
  // Fails on purpose, so that Clear has a LastError to empty. The load above likewise sets a
  // transparent colour that must go back to -1.
  EXPECT_FALSE(data.SaveToStream(nullptr));
  data.Clear();
  EXPECT_EQ(data.Name(), "n");
  EXPECT_EQ(data.Width(), 0);
  EXPECT_EQ(data.Height(), 0);
  EXPECT_EQ(data.LineBytes(), 0);
  EXPECT_EQ(data.DataSize(), 0);
  EXPECT_EQ(data.Capacity(), 0);
  EXPECT_EQ(data.Bits(), nullptr);
  EXPECT_EQ(data.TransparentColor(), -1);
  EXPECT_EQ(data.LastError(), "");
}

// Sizes whose rows or data cannot be counted in 32 bits cannot be held: the
// buffer keeps the size asked for, holds nothing, behaves as empty, and asks
// for the memory again when the same size is set again.
TEST(BitmapData, SizesBeyondThirtyTwoBitsFailAsOutOfMemory) {
  struct Case {
    int32_t width, height, lineBytes;
  };
  // The first two cases fail on the row: 3 * INT32_MAX bytes cannot be counted, and LineBytes
  // stays 0. The other two have a countable row, 300000 and 4 bytes, and fail on the total.
  for (const Case c : {Case{INT32_MAX, 1, 0},
                       {INT32_MAX, INT32_MAX, 0},
                       {100000, 100000, 300000},
                       {1, INT32_MAX, 4}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    TBDBitmapData data;
    // The buffer starts with real pixels, so the checks below also show that the old memory is
    // given up and not left behind a size it does not fit.
    ASSERT_TRUE(LoadPicture(data, 2, 2, Pattern(2, 2)));
    EXPECT_FALSE(data.SetSize(c.width, c.height));
    EXPECT_EQ(data.LastError(), BitmapMessages::OutOfMemory);
    EXPECT_EQ(data.Width(), c.width);
    EXPECT_EQ(data.Height(), c.height);
    EXPECT_EQ(data.LineBytes(), c.lineBytes);
    EXPECT_EQ(data.DataSize(), 0);
    EXPECT_EQ(data.Capacity(), 0);
    EXPECT_EQ(data.Bits(), nullptr);
    EXPECT_FALSE(data.HasPixels());
    EXPECT_EQ(data.PixelAt(0, 0), 0u);

    // Setting an unchanged size normally returns true at once. That shortcut must not apply while
    // the memory is absent, or a caller would take a null buffer for a usable one.
    EXPECT_FALSE(data.SetSize(c.width, c.height));  // never true without memory
    EXPECT_EQ(data.LastError(), BitmapMessages::OutOfMemory);

    // Written as an empty picture.
    EXPECT_EQ(SavedBytes(data), BmpOf(0, 0, {}));
    EXPECT_EQ(data.LastError(), "");

    // The failure does not stick: a size that can be held gets new memory, here one row of 6 bytes
    // rounded up to 8.
    EXPECT_TRUE(data.SetSize(2, 1));
    EXPECT_EQ(data.Capacity(), 8);
    EXPECT_NE(data.Bits(), nullptr);
  }
}

// ---- BMP streams -----------------------------------------------------------

TEST(BitmapData, SavesAnEmptyBufferAsHeadersOnly) {
  TBDBitmapData data;
  const std::vector<uint8_t> bytes = SavedBytes(data);
  // The file header's 14 bytes and the info header's 40. With no rows to follow, the file size and
  // the offset of the pixels are both 54.
  ASSERT_EQ(bytes.size(), 54u);
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[1], 'M');
  EXPECT_EQ(GetLE(bytes, 2, 4), 54u);   // bfSize
  EXPECT_EQ(GetLE(bytes, 6, 4), 0u);    // reserved
  EXPECT_EQ(GetLE(bytes, 10, 4), 54u);  // bfOffBits
  EXPECT_EQ(GetLE(bytes, 14, 4), 40u);  // biSize
  EXPECT_EQ(GetLE(bytes, 18, 4), 0u);   // biWidth
  EXPECT_EQ(GetLE(bytes, 22, 4), 0u);   // biHeight
  EXPECT_EQ(GetLE(bytes, 26, 2), 1u);   // biPlanes
  EXPECT_EQ(GetLE(bytes, 28, 2), 24u);  // biBitCount
  EXPECT_EQ(GetLE(bytes, 30, 4), 0u);   // biCompression
  EXPECT_EQ(GetLE(bytes, 34, 4), 0u);   // biSizeImage
  // The horizontal and vertical resolution in pixels per metre; 3780 is about 96 per inch.
  EXPECT_EQ(GetLE(bytes, 38, 4), 3780u);
  EXPECT_EQ(GetLE(bytes, 42, 4), 3780u);
  EXPECT_EQ(GetLE(bytes, 46, 4), 0u);
  EXPECT_EQ(GetLE(bytes, 50, 4), 0u);
}

TEST(BitmapData, SavesOnePixelWithItsFillByte) {
  TBDBitmapData data;
  // The last argument sets the fill byte. One pixel takes 3 bytes and needs 1 to fill, so the
  // stream is 54 + 4 = 58 bytes long.
  ASSERT_TRUE(LoadPicture(data, 1, 1, {0x112233}, -1, 0xee));
  const std::vector<uint8_t> bytes = SavedBytes(data);
  ASSERT_EQ(bytes.size(), 58u);
  EXPECT_EQ(GetLE(bytes, 2, 4), 58u);
  EXPECT_EQ(GetLE(bytes, 18, 4), 1u);
  EXPECT_EQ(GetLE(bytes, 22, 4), 1u);
  EXPECT_EQ(GetLE(bytes, 34, 4), 4u);
  // Pixels are stored blue first, so 0x112233 is written as 33 22 11. The fill byte is written as
  // it lies in memory, not replaced by zero.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 54, bytes.end()),
            (std::vector<uint8_t>{0x33, 0x22, 0x11, 0xee}));
  EXPECT_EQ(data.LastError(), "");
}

// A picture read and written again gives the same bytes, fill bytes included,
// and reads back to the same size and pixels.
TEST(BitmapData, RoundTripsPicturesOfEverySmallShape) {
  // The widths cover the four possible fills of 0 to 3 bytes, and the shapes with a 0 have headers
  // but no rows.
  for (const auto& [w, h] : std::vector<std::pair<int32_t, int32_t>>{
           {1, 1}, {2, 3}, {3, 2}, {4, 4}, {5, 1}, {7, 5}, {0, 0}, {0, 7}, {7, 0}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const std::vector<uint32_t> pixels = Pattern(w, h, static_cast<uint32_t>(w * 31 + h));
    const std::vector<uint8_t> stream = BmpOf(w, h, pixels, 0xa5);
    TMemoryStream in(stream);
    TBDBitmapData data;
    ASSERT_TRUE(data.LoadFromStream(&in, 0x00ff00));
    EXPECT_EQ(data.LastError(), "");
    EXPECT_EQ(data.TransparentColor(), 0x00ff00);
    EXPECT_EQ(PixelsOf(data), pixels);

    const std::vector<uint8_t> saved = SavedBytes(data);
    // For 0x7 and 7x0 this means that the header keeps the one side that is not 0, unlike a buffer
    // whose memory could not be had, which is written as 0x0.
    EXPECT_EQ(saved, stream);
    TMemoryStream again(saved);
    TBDBitmapData copy;
    ASSERT_TRUE(copy.LoadFromStream(&again, -1));
    EXPECT_EQ(copy.Width(), w);
    EXPECT_EQ(copy.Height(), h);
    EXPECT_EQ(PixelsOf(copy), pixels);
  }
}

TEST(BitmapData, IgnoresTheHeaderFieldsItDoesNotUse) {
  const std::vector<uint32_t> pixels = Pattern(3, 2);
  // Each change spoils one field and leaves the rest valid. Offsets of 0 and 1000 both load the
  // right pixels, so the rows are read straight after the 54 header bytes whatever the offset
  // says.
  for (const auto& change : std::vector<std::function<void(BmpHeader&)>>{
           [](BmpHeader& h) { h.offBits = 0; }, [](BmpHeader& h) { h.offBits = 1000; },
           [](BmpHeader& h) { h.fileSize = 7; }, [](BmpHeader& h) { h.planes = 0; },
           [](BmpHeader& h) { h.sizeImage = 0xffffffff; },
           [](BmpHeader& h) { h.xPelsPerMeter = 1; }}) {
    BmpHeader header;
    header.width = 3;
    header.height = 2;
    change(header);
    std::vector<uint8_t> bytes = BmpBytes(header, PixelRows(3, 2, pixels));
    bytes.push_back(0x77);  // bytes after the rows stay unread
    TMemoryStream stream(bytes);
    TBDBitmapData data;
    ASSERT_TRUE(data.LoadFromStream(&stream, -1));
    EXPECT_EQ(PixelsOf(data), pixels);
    // Two rows of 3 pixels are 2 * 12 = 24 bytes. The position stops right behind them, so the
    // extra byte is left for whoever reads the stream next.
    EXPECT_EQ(stream.Position(), 54 + 24);
  }
}

// Refused headers leave the buffer exactly as it was, apart from LastError.
TEST(BitmapData, RefusesHeadersItCannotRead) {
  struct Case {
    const char* name;
    std::function<void(BmpHeader&)> change;
    size_t keepBytes;  // the stream is cut after this many bytes (0: whole)
  };
  // The two "just too" cases miss the limit by one byte. A width of 715827882 needs 2147483646
  // bytes, which rounds up to 2147483648, one more than INT32_MAX. Width 1 and height 536870912
  // make 4 * 536870912, the same number. The cut streams end inside the file header, right behind
  // it, or inside the info header.
  const std::vector<Case> cases = {
      {"magic BA", [](BmpHeader& h) { h.magic1 = 'A'; }, 0},
      {"magic MB", [](BmpHeader& h) { h.magic0 = 'M', h.magic1 = 'B'; }, 0},
      {"info header 108", [](BmpHeader& h) { h.infoSize = 108; }, 0},
      {"info header 124", [](BmpHeader& h) { h.infoSize = 124; }, 0},
      {"info header 12", [](BmpHeader& h) { h.infoSize = 12; }, 0},
      {"32-bit", [](BmpHeader& h) { h.bitCount = 32; }, 0},
      {"8-bit", [](BmpHeader& h) { h.bitCount = 8; }, 0},
      {"run-length", [](BmpHeader& h) { h.compression = 1; }, 0},
      {"bit fields", [](BmpHeader& h) { h.compression = 3; }, 0},
      {"negative width", [](BmpHeader& h) { h.width = -2; }, 0},
      {"top-down", [](BmpHeader& h) { h.height = -2; }, 0},
      {"most negative height", [](BmpHeader& h) { h.height = INT32_MIN; }, 0},
      {"row too long", [](BmpHeader& h) { h.width = INT32_MAX; }, 0},
      {"row just too long", [](BmpHeader& h) { h.width = 715827882; }, 0},
      {"data too large", [](BmpHeader& h) { h.width = h.height = 100000; }, 0},
      {"data just too large", [](BmpHeader& h) { h.width = 1, h.height = 536870912; }, 0},
      {"1 byte", [](BmpHeader&) {}, 1},
      {"file header only", [](BmpHeader&) {}, 14},
      {"13 bytes", [](BmpHeader&) {}, 13},
      {"20 bytes", [](BmpHeader&) {}, 20},
      {"53 bytes", [](BmpHeader&) {}, 53},
  };
  const std::vector<uint32_t> before = Pattern(2, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpHeader header;
    header.width = 3;
    header.height = 2;
    c.change(header);
    // The rows are those of a 3x2 picture whatever the header claims, so a refusal rests on the
    // header or on the cut alone.
    std::vector<uint8_t> bytes = BmpBytes(header, PixelRows(3, 2, Pattern(3, 2)));
    if (c.keepBytes > 0) bytes.resize(c.keepBytes);

    TBDBitmapData data;
    // Size, pixels and transparent colour all differ from what the stream would bring, so a load
    // that changed anything before refusing would show.
    ASSERT_TRUE(LoadPicture(data, 2, 2, before, 0x010203));
    const uint8_t* memory = data.Bits();
    TMemoryStream stream(bytes);
    EXPECT_FALSE(data.LoadFromStream(&stream, 0x040506));
    EXPECT_EQ(data.LastError(), BitmapMessages::WrongFormat);
    EXPECT_EQ(data.Width(), 2);
    EXPECT_EQ(data.Height(), 2);
    EXPECT_EQ(data.TransparentColor(), 0x010203);
    // Two rows of 2 pixels, each 6 bytes rounded up to 8.
    EXPECT_EQ(data.Capacity(), 16);
    EXPECT_EQ(data.Bits(), memory);
    EXPECT_EQ(PixelsOf(data), before);
  }

  TMemoryStream empty;
  TBDBitmapData data;
  // An empty stream is a wrong format, because no header can be read from it; only a null stream
  // gives NoStream.
  EXPECT_FALSE(data.LoadFromStream(&empty, -1));
  EXPECT_EQ(data.LastError(), BitmapMessages::WrongFormat);
  EXPECT_FALSE(data.LoadFromStream(nullptr, -1));
  EXPECT_EQ(data.LastError(), BitmapMessages::NoStream);
  EXPECT_FALSE(data.SaveToStream(nullptr));
  EXPECT_EQ(data.LastError(), BitmapMessages::NoStream);
}

TEST(BitmapData, PixelsThatStopShortLeaveTheHeadersSize) {
  // No pixel bytes, a single one, exactly one of the two rows, and one byte short of all 24.
  for (const size_t pixelBytes : {0, 1, 12, 23}) {
    SCOPED_TRACE(pixelBytes);
    std::vector<uint8_t> bytes = BmpOf(3, 2, Pattern(3, 2));  // 24 pixel bytes
    bytes.resize(54 + pixelBytes);
    TMemoryStream stream(bytes);
    TBDBitmapData data;
    // Unlike a refused header, this failure comes after the new size and transparent colour are
    // taken, so the old picture is gone. A caller has to go by the return value, since the size
    // alone looks like a loaded picture.
    EXPECT_FALSE(data.LoadFromStream(&stream, 0x00aa00));
    EXPECT_EQ(data.LastError(), BitmapMessages::ReadIncomplete);
    EXPECT_EQ(data.Width(), 3);
    EXPECT_EQ(data.Height(), 2);
    EXPECT_EQ(data.TransparentColor(), 0x00aa00);
    EXPECT_EQ(data.DataSize(), 24);
  }

  // A large header over a short stream: the size is taken, the rows are not there.
  BmpHeader header;
  header.width = 4000;
  header.height = 3000;
  TMemoryStream stream(BmpBytes(header, {1, 2, 3}));
  TBDBitmapData data;
  EXPECT_FALSE(data.LoadFromStream(&stream, -1));
  EXPECT_EQ(data.LastError(), BitmapMessages::ReadIncomplete);
  EXPECT_EQ(data.Width(), 4000);
  EXPECT_EQ(data.Height(), 3000);
}

// A stream that takes at most `limit` bytes in all.
class ShortStream : public TStream {
 public:
  explicit ShortStream(int64_t limit) : m_limit(limit) {}
  int32_t Read(void*, int32_t) override { return 0; }
  // Takes what still fits under the limit and returns that number. With 10 left, a write of 14
  // bytes takes 10, and later writes take 0, as m_limit has then reached 0.
  int32_t Write(const void* buffer, int32_t count) override {
    ++writes;
    const auto n = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(count, m_limit)));
    m_limit -= n;
    taken.insert(taken.end(), static_cast<const uint8_t*>(buffer),
                 static_cast<const uint8_t*>(buffer) + n);
    return n;
  }
  int64_t Position() const override { return static_cast<int64_t>(taken.size()); }
  void SetPosition(int64_t) override {}
  int64_t Size() const override { return Position(); }

  // Counts calls, including those that take nothing, so a test can see whether the writer went on
  // after a short write.
  int writes = 0;
  std::vector<uint8_t> taken;

 private:
  // What may still be taken; Write lowers it by the bytes it accepts.
  int64_t m_limit;
};

TEST(BitmapData, ReportsWritesThatFallShort) {
  TBDBitmapData data;
  ASSERT_TRUE(LoadPicture(data, 1, 1, {0xabcdef}));
  const std::vector<uint8_t> whole = SavedBytes(data);
  // The limits lie on and just before the borders in the 58 bytes: the file header ends at 14, the
  // info header at 54, and 57 leaves out only the fill byte, which also counts as a failure.
  for (const int64_t limit : {0, 10, 14, 53, 54, 57, 58}) {
    SCOPED_TRACE(limit);
    ShortStream stream(limit);
    EXPECT_EQ(data.SaveToStream(&stream), limit == 58);
    EXPECT_EQ(data.LastError(), limit == 58 ? "" : BitmapMessages::WriteIncomplete);
    EXPECT_EQ(stream.writes, 3);  // all three writes are made
    EXPECT_EQ(stream.taken, std::vector<uint8_t>(whole.begin(), whole.begin() + limit));
  }
}

// ---- Screen copy -----------------------------------------------------------

class CopyScreenTest : public ::testing::Test {
 protected:
  static constexpr int32_t kWidth = 40;
  static constexpr int32_t kHeight = 30;

  CopyScreenTest() : screen(kWidth, kHeight) {
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        // Red holds the column and green the row, each plus 1, so a pixel tells where it came
        // from: (2, 3) is 0x03045a. No pixel is black, which keeps the screen apart from the black
        // beyond its edges.
        screen.SetPixel(x, y, 0x010000u * (x + 1) + 0x000100u * (y + 1) + 0x5au);
      }
    }
  }

  // The buffer holds the screen rectangle at (left, top), black beyond the screen.
  void ExpectRectangle(const TBDBitmapData& data, int32_t left, int32_t top, int32_t width,
                       int32_t height) {
    // The sizes are asserted first, so that the loops read only inside the buffer. A failed ASSERT
    // leaves this helper only; the calling test goes on.
    ASSERT_EQ(data.Width(), width);
    ASSERT_EQ(data.Height(), height);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        ASSERT_EQ(data.PixelAt(x, y), screen.Pixel(left + x, top + y)) << x << "," << y;
      }
    }
  }

  platform::FakeScreen screen;
};

TEST_F(CopyScreenTest, ClampsTheOriginAndReachesToTheEdges) {
  struct Case {
    int32_t left, top, width, height;    // asked for
    int32_t fromX, fromY, sizeX, sizeY;  // copied
  };
  // An origin outside the screen, on either side, becomes 0 on that axis alone. A size of 0 or
  // less reaches from the resulting origin to the edge, so (-5, 10) with 0x0 copies 40x20 from (0,
  // 10). A positive size is kept even where it runs past the edge, and the rest is black.
  const std::vector<Case> cases = {
      {5, 6, 3, 4, 5, 6, 3, 4},
      {-5, 10, 0, 0, 0, 10, kWidth, kHeight - 10},
      {kWidth, 0, 5, 5, 0, 0, 5, 5},
      {0, kHeight, 0, 0, 0, 0, kWidth, kHeight},
      {-1, -1, -1, -1, 0, 0, kWidth, kHeight},
      {INT32_MIN, INT32_MAX, 0, 0, 0, 0, kWidth, kHeight},
      {kWidth - 1, kHeight - 1, 0, 0, kWidth - 1, kHeight - 1, 1, 1},
      {kWidth - 10, 0, 50, 20, kWidth - 10, 0, 50, 20},  // past the right edge
      {0, kHeight - 5, 7, 12, 0, kHeight - 5, 7, 12},    // past the bottom edge
      {kWidth - 3, kHeight - 2, 9, 8, kWidth - 3, kHeight - 2, 9, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top) + " " +
                 std::to_string(c.width) + "x" + std::to_string(c.height));
    TBDBitmapData data;
    // Leaves a message in LastError, so that the check after the copy shows that a successful copy
    // empties it.
    EXPECT_FALSE(data.LoadFromStream(nullptr, -1));
    ASSERT_TRUE(data.CopyScreen(&screen, c.left, c.top, c.width, c.height));
    EXPECT_EQ(data.LastError(), "");
    ExpectRectangle(data, c.fromX, c.fromY, c.sizeX, c.sizeY);
  }
}

TEST_F(CopyScreenTest, ClearsTheFillBytesSoTheSameScreenSavesTheSameStream) {
  TBDBitmapData data;
  // Fills the memory with 0xff fill bytes first. The 5x4 copy needs 64 bytes and so reuses it, and
  // each of its rows has one fill byte that would keep an old value if the copy did not clear it.
  ASSERT_TRUE(LoadPicture(data, 20, 20, Pattern(20, 20), -1, 0xff));
  ASSERT_TRUE(data.CopyScreen(&screen, 2, 3, 5, 4));  // reuses the memory
  std::vector<uint32_t> expected;
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 5; ++x) expected.push_back(screen.Pixel(2 + x, 3 + y));
  }
  EXPECT_EQ(SavedBytes(data), BmpOf(5, 4, expected, 0));
}

// The size is set before the screen is read, so a failed copy leaves the new size without the
// pixels that belong to it. Copying again into the same buffer has to work although its size no
// longer changes.
TEST_F(CopyScreenTest, ReportsEachFailureOfTheScreenService) {
  struct Case {
    platform::CaptureResult result;
    const char* message;
  };
  for (const Case c :
       {Case{platform::CaptureResult::CaptureFailed, BitmapMessages::CaptureFailed},
        Case{platform::CaptureResult::ExtractFailed, BitmapMessages::ExtractFailed}}) {
    SCOPED_TRACE(c.message);
    screen.FailCapturesWith(c.result);
    TBDBitmapData data;
    EXPECT_FALSE(data.CopyScreen(&screen, 1, 2, 6, 5));
    EXPECT_EQ(data.LastError(), c.message);
    EXPECT_EQ(data.Width(), 6);  // the new size stands
    EXPECT_EQ(data.Height(), 5);

    screen.FailCapturesWith(platform::CaptureResult::Ok);
    EXPECT_TRUE(data.CopyScreen(&screen, 1, 2, 6, 5));
    EXPECT_EQ(data.LastError(), "");
    ExpectRectangle(data, 1, 2, 6, 5);
  }

  TBDBitmapData data;
  // A null screen is reported like a failed capture and has no message of its own.
  EXPECT_FALSE(data.CopyScreen(nullptr, 0, 0, 0, 0));
  EXPECT_EQ(data.LastError(), BitmapMessages::CaptureFailed);
}

TEST_F(CopyScreenTest, NeverHandsTheServiceARectangleWithoutMemory) {
  // Too large to hold: out of memory, the screen is not read.
  TBDBitmapData data;
  // A row would take 300000 bytes, but 100000 of them cannot be counted in 32 bits. The size has
  // to be settled before the capture, since the service writes into the buffer it is given.
  EXPECT_FALSE(data.CopyScreen(&screen, 0, 0, 100000, 100000));
  EXPECT_EQ(data.LastError(), BitmapMessages::OutOfMemory);
  EXPECT_EQ(screen.CaptureCount(), 0);
  // The same size again is asked for again, and fails again.
  EXPECT_FALSE(data.CopyScreen(&screen, 0, 0, 100000, 100000));
  EXPECT_EQ(screen.CaptureCount(), 0);

  // A screen of size 0 gives an empty copy without asking the service.
  platform::FakeScreen none(0, 0);
  TBDBitmapData empty;
  EXPECT_TRUE(empty.CopyScreen(&none, 0, 0, 0, 0));
  // The origin becomes (0, 0), the width of 5 is kept, and height 0 reaches to the edge of a
  // screen without rows, so the copy is 5x0. It counts as a success, because there is nothing to
  // read.
  EXPECT_TRUE(empty.CopyScreen(&none, 3, 4, 5, 0));
  EXPECT_EQ(empty.Width(), 5);
  EXPECT_EQ(empty.Height(), 0);
  EXPECT_EQ(empty.LastError(), "");
  EXPECT_EQ(none.CaptureCount(), 0);
}

}  // namespace
}  // namespace brellix
