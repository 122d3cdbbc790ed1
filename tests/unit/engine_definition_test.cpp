#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/uFunction.h"
#include "engine/uObject.h"
#include "image/BitmapData.h"
#include "image/Streams.h"

namespace brellix {
namespace {

// A BMP stream of a w x h picture whose pixel value at (x, y) is pixel(x, y).
std::vector<uint8_t> BmpOf(int32_t w, int32_t h, const std::function<uint32_t(int, int)>& pixel) {
  TBDBitmapData data;
  EXPECT_TRUE(data.SetSize(w, h));
  for (int y = 0; y < h; ++y) {
    uint8_t* row = data.Bits() + static_cast<int64_t>(h - 1 - y) * data.LineBytes();
    for (int x = 0; x < w; ++x) {
      const uint32_t value = pixel(x, y);
      row[3 * x] = static_cast<uint8_t>(value);
      row[3 * x + 1] = static_cast<uint8_t>(value >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(value >> 16);
    }
  }
  TMemoryStream stream;
  EXPECT_TRUE(data.SaveToStream(&stream));
  return stream.Bytes();
}

std::string TextOf(const std::vector<uint8_t>& bytes) {
  TMemoryStream stream(bytes);
  return StreamToBase64(stream);
}

uint32_t PatternA(int x, int y) {
  return 0x102030u * static_cast<uint32_t>(x + 1) + 7u * y;
}
uint32_t PatternB(int x, int y) {
  return 0xff0000u - 0x010203u * static_cast<uint32_t>(x * y);
}

// True when `data` holds exactly a w x h picture of `pixel`.
bool Holds(const TBDBitmapData* data, int32_t w, int32_t h, uint32_t (*pixel)(int, int)) {
  if (data == nullptr || data->Width() != w || data->Height() != h) return false;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (data->PixelAt(x, y) != (pixel(x, y) & 0xffffffu)) return false;
    }
  }
  return true;
}

TEST(ClickDefinition, NewDefinitionHoldsTheDefaults) {
  TMouseObj def;
  EXPECT_EQ(def.PictureData(), nullptr);
  EXPECT_EQ(def.PointX, 0);
  EXPECT_EQ(def.PointY, 0);
  EXPECT_EQ(def.StartTime, "");
  EXPECT_EQ(def.StartTicks, 10000);
  EXPECT_EQ(def.RepeatTimes, 100);
  EXPECT_EQ(def.ColorName, "clBlack");
  EXPECT_EQ(def.ScopeTop, 0);
  EXPECT_EQ(def.ScopeBottom, 768);
  EXPECT_EQ(def.ScopeLeft, 0);
  EXPECT_EQ(def.ScopeRight, 1024);
  EXPECT_EQ(def.PictureText, "");
  EXPECT_EQ(def.ColorSimilar, 100);
  EXPECT_EQ(def.PictureSimilar, 100);
  EXPECT_EQ(def.RandomMinMs, 0);
  EXPECT_EQ(def.RandomMaxMs, 0);
  EXPECT_EQ(def.IntervalMode, 0);
  EXPECT_EQ(def.PositionKind, 0);
  EXPECT_EQ(def.MouseButton, 0);
  EXPECT_EQ(def.MouseAction, 0);
  EXPECT_EQ(def.StartMode, 0);
  EXPECT_EQ(def.StopMode, 0);
  EXPECT_EQ(def.ReturnMode, 0);
  EXPECT_FALSE(def.PartScreen);
  EXPECT_EQ(def.IntervalMs, 1000);

  // No picture text: no picture, and nothing is created.
  EXPECT_EQ(def.GetPictureData(), nullptr);
  EXPECT_EQ(def.PictureData(), nullptr);
}

TEST(ClickDefinition, PictureIsDecodedOnceAndReused) {
  TMouseObj def;
  def.PictureText = TextOf(BmpOf(5, 3, PatternA));
  TBDBitmapData* first = def.GetPictureData();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(Holds(first, 5, 3, PatternA));
  EXPECT_EQ(def.PictureData(), first);
  EXPECT_EQ(def.GetPictureData(), first);

  // A text replaced without reloading the buffer is not looked at again.
  def.PictureText = TextOf(BmpOf(2, 2, PatternB));
  EXPECT_EQ(def.GetPictureData(), first);
  EXPECT_TRUE(Holds(first, 5, 3, PatternA));
}

TEST(ClickDefinition, TextThatDoesNotLoadIsNoPicture) {
  const std::string good = TextOf(BmpOf(4, 4, PatternA));
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"length not a multiple of four", "QUJD\x41"},
      {"characters outside the alphabet", "QU*D"},
      {"bytes that are no BMP", TextOf({'h', 'e', 'l', 'l', 'o', '!'})},
      {"a BMP cut short", good.substr(0, 80)},
      {"a BMP without pixels", TextOf(BmpOf(0, 0, PatternA))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TMouseObj def;
    def.PictureText = c.text;
    EXPECT_EQ(def.GetPictureData(), nullptr);
    EXPECT_EQ(def.PictureData(), nullptr);
    EXPECT_EQ(def.GetPictureData(), nullptr);  // still nothing on the next tick

    // A new text is decoded afresh.
    def.PictureText = good;
    EXPECT_TRUE(Holds(def.GetPictureData(), 4, 4, PatternA));
  }
}

TEST(ClickDefinition, SetPictureKeepsTextAndBufferTogether) {
  const std::vector<uint8_t> bmpA = BmpOf(5, 3, PatternA);
  const std::vector<uint8_t> bmpB = BmpOf(3, 6, PatternB);
  const std::vector<uint8_t> junk = {'B', 'M', 1, 2, 3};

  // Before the first decoding only the text changes.
  TMouseObj def;
  TMemoryStream streamA(bmpA);
  streamA.SetPosition(17);
  def.SetPicture(streamA);
  EXPECT_EQ(def.PictureText, TextOf(bmpA));
  EXPECT_EQ(streamA.Position(), streamA.Size());
  EXPECT_EQ(def.PictureData(), nullptr);
  TBDBitmapData* buffer = def.GetPictureData();
  EXPECT_TRUE(Holds(buffer, 5, 3, PatternA));

  // Once decoded, the same buffer is reloaded in place.
  TMemoryStream streamB(bmpB);
  def.SetPicture(streamB);
  EXPECT_EQ(def.PictureText, TextOf(bmpB));
  EXPECT_EQ(def.PictureData(), buffer);
  EXPECT_EQ(def.GetPictureData(), buffer);
  EXPECT_TRUE(Holds(buffer, 3, 6, PatternB));

  // A stream that does not load leaves no picture, until a good one comes.
  TMemoryStream junkStream(junk);
  def.SetPicture(junkStream);
  EXPECT_EQ(def.GetPictureData(), nullptr);
  EXPECT_EQ(def.PictureData(), nullptr);
  TMemoryStream streamA2(bmpA);
  def.SetPicture(streamA2);
  EXPECT_TRUE(Holds(def.GetPictureData(), 5, 3, PatternA));

  // After a text that failed, SetPictureText brings a new picture in.
  TMouseObj other;
  other.PictureText = "QU*D";
  EXPECT_EQ(other.GetPictureData(), nullptr);
  other.SetPictureText(TextOf(bmpB));
  EXPECT_TRUE(Holds(other.GetPictureData(), 3, 6, PatternB));
  other.SetPictureText(TextOf(bmpA));
  EXPECT_EQ(other.PictureData(), nullptr);
  EXPECT_TRUE(Holds(other.GetPictureData(), 5, 3, PatternA));
}

TEST(ClickDefinition, BufferEmptiedByAFailedReloadIsNoPicture) {
  // The panel's way: clear the decoded buffer and load the new stream into it.
  TMouseObj def;
  def.PictureText = TextOf(BmpOf(4, 4, PatternA));
  TBDBitmapData* buffer = def.GetPictureData();
  ASSERT_NE(buffer, nullptr);
  buffer->Clear();
  TMemoryStream junk(std::vector<uint8_t>{'n', 'o', 'p', 'e'});
  EXPECT_FALSE(buffer->LoadFromStream(&junk, -1));
  EXPECT_EQ(def.GetPictureData(), nullptr);
}

}  // namespace
}  // namespace brellix
