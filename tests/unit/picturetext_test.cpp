// Picture text: a BMP stream as standard Base64 without line breaks, and back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Errors.h"
#include "engine/uFunction.h"
#include "tests/support/BmpFixtures.h"

namespace brellix {
namespace {

using namespace std::string_literals;

// Checks the Base64 conversion in both directions: known texts, streams of many lengths and start
// positions, a real bitmap, and malformed input. Bytes turns literals into raw bytes, and Decoded
// runs the decoder and checks the stream position, so a test that decodes through it also covers
// that rule. Encoding and decoding both have to leave their stream at its end.
std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

std::vector<uint8_t> Decoded(const std::string& text) {
  std::unique_ptr<TMemoryStream> stream = Base64ToStream(text);
  // EXPECT rather than ASSERT, because a fatal assertion returns void and would not compile in a
  // function that returns a vector.
  EXPECT_EQ(stream->Position(), stream->Size()) << "the new stream stands at its end";
  return stream->Bytes();
}

TEST(PictureText, EncodesAndDecodesTheStandardVectors) {
  // Short streams end in one or two '=', as RFC 4648 shows.
  const std::vector<std::pair<std::string, std::string>> table = {
      {"", ""},
      {"M", "TQ=="},
      {"Ma", "TWE="},
      {"Man", "TWFu"},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff", "+/8="},
  };
  for (const auto& [plain, text] : table) {
    // A failure inside Decoded reports a line of that helper; the trace adds which table row was
    // running.
    SCOPED_TRACE(text);
    TMemoryStream stream(Bytes(plain));
    EXPECT_EQ(StreamToBase64(stream), text);
    EXPECT_EQ(Decoded(text), Bytes(plain));
  }
  // Built from a vector because a plain literal passed to Bytes would stop at the NUL and give an
  // empty stream.
  TMemoryStream nul(std::vector<uint8_t>{0});
  EXPECT_EQ(StreamToBase64(nul), "AA==");
}

TEST(PictureText, EncodesTheWholeStreamWhereverItStood) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<uint8_t>(i * 7));
  TMemoryStream reference(bytes);
  const std::string text = StreamToBase64(reference);
  // Position 1000 is the end of the data: an encoder that began at the current position would
  // return an empty text there.
  for (int64_t position : {int64_t{0}, int64_t{1}, int64_t{500}, int64_t{1000}}) {
    TMemoryStream stream(bytes);
    stream.SetPosition(position);
    EXPECT_EQ(StreamToBase64(stream), text) << "from position " << position;
    EXPECT_EQ(stream.Position(), stream.Size()) << "left at its end";
  }
}

TEST(PictureText, RoundTripsEveryByteAndLongStreams) {
  // Lengths around the encoder's internal chunk size as well as every
  // remainder modulo 3.
  for (size_t length : {size_t{256}, size_t{257}, size_t{258}, size_t{65537}, size_t{65538},
                        size_t{65539}, size_t{200000}}) {
    std::vector<uint8_t> bytes(length);
    // Mixing in the second byte of the index makes neighbouring 256-byte blocks differ (index 0
    // gives 0, index 256 gives 1), so a swapped or repeated block shows up.
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i ^ (i >> 8));
    TMemoryStream stream(bytes);
    const std::string text = StreamToBase64(stream);
    // Each started group of three bytes gives four characters: 256 bytes make 86 groups, so 344
    // characters.
    EXPECT_EQ(text.size(), (length + 2) / 3 * 4) << length;
    EXPECT_EQ(Decoded(text), bytes) << length;
  }
}

TEST(PictureText, A20By20PictureIsOneLineOf1672Characters) {
  std::vector<uint32_t> pixels;
  // The mask keeps values to the 24 bits a saved pixel can hold; without it the later products
  // overflow into the top byte and the final comparison would fail.
  for (uint32_t i = 0; i < 400; ++i) pixels.push_back((i * 0x030507u) & 0xffffffu);
  TBDBitmapData picture;
  ASSERT_TRUE(test::LoadPicture(picture, 20, 20, pixels));
  TMemoryStream bmp;
  ASSERT_TRUE(picture.SaveToStream(&bmp));
  // 54 bytes of headers plus 20 rows of 60 bytes, which need no row padding. 1254 divides by 3,
  // giving 418 groups and 1672 characters.
  ASSERT_EQ(bmp.Size(), 1254);

  const std::string text = StreamToBase64(bmp);
  EXPECT_EQ(text.size(), 1672u);
  EXPECT_EQ(
      text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
      std::string::npos);

  std::unique_ptr<TMemoryStream> decoded = Base64ToStream(text);
  EXPECT_EQ(decoded->Bytes(), bmp.Bytes());
  // Decoding leaves the stream at its end, so it is rewound before the picture is read.
  decoded->SetPosition(0);
  TBDBitmapData back;
  ASSERT_TRUE(back.LoadFromStream(decoded.get(), -1));
  EXPECT_EQ(test::PixelsOf(back), pixels);
}

// The cases cover incomplete groups, line breaks and spaces, misplaced or excess padding, and
// characters outside the standard alphabet, including the URL variant's '-' and '_'.
TEST(PictureText, RefusesWhatIsNotPictureText) {
  const std::vector<std::string> refused = {
      "A",
      "AB",
      "ABC",
      "ABCDE",
      "TWFu\n",
      "TWFu TQ==",
      "TW\nFu",
      "AB=C",
      "A===",
      "====",
      "TQ==TQ==",
      "TQ=\0"s,
      "AB*D",
      "AB-_",
      "ABC.",
      "\xc3\xa9"
      "AB",
      "=AAA",
      "TWFuTQ=A",
  };
  for (const std::string& text : refused) {
    EXPECT_THROW(Base64ToStream(text), EConvertError) << '"' << text << '"';
  }
  // A '=' just before the end is padding, not an error.
  EXPECT_EQ(Decoded("TWFuTQ=="), Bytes("ManM"));
  EXPECT_EQ(Decoded("TWFuTWE="), Bytes("ManMa"));
}

}  // namespace
}  // namespace brellix
