// The display bitmap a pixel buffer fills, and the BMP streams it reads and writes.
#include <gtest/gtest.h>

#include <vector>

#include "image/BitmapData.h"
#include "image/BitmapDataQt.h"
#include "tests/support/BmpFixtures.h"

namespace brellix {
namespace {

// Checks the two ways a display bitmap gets its pixels, from a TBDBitmapData through SaveToBitmap
// and from a BMP stream, and what it writes back. Both paths start from the same six colours and
// are read back through ImagePixels, so a flipped row order or swapped channels shows as a
// difference from kPixels. Empty or refused input is checked for what it leaves in the bitmap or
// in LastError.
const std::vector<uint32_t> kPixels = {0x102030, 0xff0000, 0x00ff00,  // top row
                                       0x0000ff, 0xffffff, 0x010203};

// The pixel values of the image, top row first.
std::vector<uint32_t> ImagePixels(const QImage& image) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < image.height(); ++y) {
    // The mask drops the alpha byte that QImage::pixel returns in bits 24-31, so the values
    // compare directly with kPixels.
    for (int x = 0; x < image.width(); ++x) pixels.push_back(image.pixel(x, y) & 0xffffffu);
  }
  return pixels;
}

TEST(SaveToBitmap, GivesThePicturePixelForPixel) {
  TBDBitmapData data;
  ASSERT_TRUE(test::LoadPicture(data, 3, 2, kPixels, -1, 0x99));
  TBitmap bitmap;
  // Set beforehand, so that the last check proves SaveToBitmap clears the flag and not just that
  // it starts out false.
  bitmap.Transparent = true;
  ASSERT_TRUE(SaveToBitmap(data, &bitmap));
  EXPECT_EQ(data.LastError(), "");
  EXPECT_FALSE(bitmap.Empty());
  EXPECT_EQ(bitmap.image.width(), 3);
  EXPECT_EQ(bitmap.image.height(), 2);
  EXPECT_EQ(ImagePixels(bitmap.image), kPixels);
  EXPECT_FALSE(bitmap.Transparent);  // no transparent colour in the buffer
}

TEST(SaveToBitmap, TurnsTheTransparentColourIntoAFormLibraryColour) {
  struct Case {
    int32_t transparent;
    uint32_t expected;
  };
  // The expected colour has its outer bytes exchanged and bits 24-31 dropped: 0x7f000001 is cut to
  // 0x000001, which becomes 0x010000.
  for (const Case c : {Case{0x0000ff, 0xff0000},
                       {0xff0000, 0x0000ff},
                       {0x123456, 0x563412},
                       {0x7f000001, 0x010000}}) {
    TBDBitmapData data;
    ASSERT_TRUE(test::LoadPicture(data, 3, 2, kPixels, c.transparent));
    TBitmap bitmap;
    ASSERT_TRUE(SaveToBitmap(data, &bitmap));
    EXPECT_TRUE(bitmap.Transparent);
    EXPECT_EQ(bitmap.TransparentColor, c.expected) << std::hex << c.transparent;
    EXPECT_EQ(ImagePixels(bitmap.image), kPixels);
  }
}

TEST(SaveToBitmap, RefusesAMissingBitmap) {
  TBDBitmapData data;
  ASSERT_TRUE(test::LoadPicture(data, 3, 2, kPixels));
  EXPECT_FALSE(SaveToBitmap(data, nullptr));
  EXPECT_EQ(data.LastError(), BitmapMessages::NoBitmap);
  EXPECT_EQ(data.Width(), 3);
}

TEST(SaveToBitmap, EmptyBuffersGiveAnEmptyBitmap) {
  TBDBitmapData empty, zeroWide, hollow;
  ASSERT_TRUE(test::LoadPicture(zeroWide, 0, 4, {}));
  EXPECT_FALSE(hollow.SetSize(100000, 100000));  // sized, but holds no memory
  for (TBDBitmapData* data : {&empty, &zeroWide, &hollow}) {
    TBitmap bitmap;
    // The bitmap starts with a picture, so Empty() afterwards shows that the old image was
    // dropped.
    bitmap.image = QImage(2, 2, QImage::Format_RGB888);
    EXPECT_TRUE(SaveToBitmap(*data, &bitmap));
    EXPECT_EQ(data->LastError(), "");
    EXPECT_TRUE(bitmap.Empty());
  }
}

TEST(Bitmap, StreamsA24BitPictureBothWays) {
  TBDBitmapData data;
  ASSERT_TRUE(test::LoadPicture(data, 3, 2, kPixels));
  TMemoryStream in(test::BmpOf(3, 2, kPixels));
  TBitmap bitmap;
  ASSERT_TRUE(bitmap.LoadFromStream(in));
  EXPECT_EQ(ImagePixels(bitmap.image), kPixels);

  // Written back: the buffer's own stream, fill bytes 0.
  TMemoryStream out;
  bitmap.SaveToStream(out);
  EXPECT_EQ(out.Bytes(), test::BmpOf(3, 2, kPixels));

  // An image of another format is written as 24-bit rows all the same.
  TBitmap argb;
  argb.image = bitmap.image.convertToFormat(QImage::Format_ARGB32);
  TMemoryStream outArgb;
  argb.SaveToStream(outArgb);
  EXPECT_EQ(outArgb.Bytes(), test::BmpOf(3, 2, kPixels));
}

TEST(Bitmap, EmptyWritesNothingAndBadStreamsLeaveItAlone) {
  TBitmap bitmap;
  EXPECT_TRUE(bitmap.Empty());
  TMemoryStream out;
  bitmap.SaveToStream(out);
  EXPECT_EQ(out.Size(), 0);

  TMemoryStream good(test::BmpOf(3, 2, kPixels));
  ASSERT_TRUE(bitmap.LoadFromStream(good));
  std::vector<uint8_t> thirtyTwoBit = test::BmpOf(3, 2, kPixels);
  // Offset 28 of a BMP file holds the bits per pixel, so the header now claims 32 bits over 24-bit
  // rows.
  test::PutLE(thirtyTwoBit, 28, 32, 2);
  std::vector<uint8_t> cut = test::BmpOf(3, 2, kPixels);
  // The whole file is 54 bytes of headers and two padded rows of 12 bytes, 78 in all; 60 ends it
  // inside the first stored row.
  cut.resize(60);
  for (const std::vector<uint8_t>& bytes : {thirtyTwoBit, cut, std::vector<uint8_t>{}}) {
    TMemoryStream bad(bytes);
    EXPECT_FALSE(bitmap.LoadFromStream(bad));
    EXPECT_EQ(ImagePixels(bitmap.image), kPixels);
  }
}

}  // namespace
}  // namespace brellix
