// The picture and colour searches over pixel buffers, case by case.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "image/BitmapData.h"
#include "platform/Point.h"
#include "tests/support/BmpFixtures.h"

namespace brellix {
namespace {

// Pins the picture and colour searches of TBDBitmapData on small hand-made cases, along with the
// SwapRedBlue and ColorsMatch functions. Pictures are drawn as rows of letters, which Load turns
// into 0xRRGGBB pixels and loads into a buffer. The wrappers named after the searches call the
// method, check that its return value agrees with the position it sets, and hand back that
// position. Show turns positions into text, so a failed comparison prints readable coordinates.
constexpr uint32_t kBlack = 0x000000, kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff,
                   kWhite = 0xffffff, kYellow = 0xffff00, kMagenta = 0xff00ff;

uint32_t ColourOf(char c) {
  switch (c) {
    case 'r':
      return kRed;
    case 'g':
      return kGreen;
    case 'b':
      return kBlue;
    case 'w':
      return kWhite;
    case 'y':
      return kYellow;
    case 'm':
      return kMagenta;
    // Any letter without a case is drawn black, so a new colour needs its own case here.
    default:
      return kBlack;
  }
}

// A picture drawn as rows of colour letters ('.' black), top row first; the
// width is that of the rows, so {"", ""} is a picture 0 wide and 2 high.
struct Art {
  // All rows must be as long as the first, because Load takes the width from that one alone; no
  // rows at all make a 0 x 0 picture.
  std::vector<std::string> rows;
  // -1 means that no colour is transparent.
  int32_t transparent = -1;
};

void Load(TBDBitmapData& data, const Art& art) {
  const auto width = static_cast<int32_t>(art.rows.empty() ? 0 : art.rows[0].size());
  const auto height = static_cast<int32_t>(art.rows.size());
  std::vector<uint32_t> pixels;
  for (const std::string& row : art.rows) {
    for (const char c : row) pixels.push_back(ColourOf(c));
  }
  ASSERT_TRUE(test::LoadPicture(data, width, height, pixels, art.transparent, 0xcc));
}

TPoint FindImage(const TBDBitmapData& buffer, const TBDBitmapData& picture) {
  // The start value is a position that no search should leave behind: if a miss returned false
  // without setting the coordinates, p would still differ from kNotFound and the check would fail.
  TPoint p{7, 7};
  const bool found = buffer.FindImage(picture, p.X, p.Y);
  EXPECT_EQ(found, p != kNotFound);
  return p;
}

TPoint FindImageTolerant(const TBDBitmapData& buffer, const TBDBitmapData& picture,
                         const TBDTolerance& tolerance) {
  TPoint p{7, 7};
  const bool found = buffer.FindImageTolerant(picture, tolerance, p.X, p.Y);
  EXPECT_EQ(found, p != kNotFound);
  return p;
}

TPoint FindColor(const TBDBitmapData& buffer, uint32_t colour) {
  TPoint p{7, 7};
  const bool found = buffer.FindColor(colour, p.X, p.Y);
  EXPECT_EQ(found, p != kNotFound);
  return p;
}

TPoint FindColorTolerant(const TBDBitmapData& buffer, uint32_t colour, const TBDTolerance& t) {
  TPoint p{7, 7};
  const bool found = buffer.FindColorTolerant(colour, t, p.X, p.Y);
  EXPECT_EQ(found, p != kNotFound);
  return p;
}

std::string Show(TPoint p) {
  return std::to_string(p.X) + "," + std::to_string(p.Y);
}

TEST(SwapRedBlue, ExchangesTheOuterBytesAndClearsTheTop) {
  struct Case {
    uint32_t in, out;
  };
  for (const Case c : {Case{0x0000ff, 0xff0000},
                       {0xff0000, 0x0000ff},
                       {0x00ff00, 0x00ff00},
                       {0x123456, 0x563412},
                       {0xab123456, 0x563412},
                       {0xff000000, 0},
                       {0xffffffff, 0xffffff}}) {
    EXPECT_EQ(SwapRedBlue(c.in), c.out) << std::hex << c.in;
    // Swapping twice restores the colour apart from bits 24-31, which the first swap has already
    // cleared.
    EXPECT_EQ(SwapRedBlue(SwapRedBlue(c.in)), c.in & 0xffffff) << std::hex << c.in;
  }
}

// Each channel with a tolerance of 10 for it alone, and for the others alone.
struct Channel {
  const char* name;
  int shift;
  // "only" gives this channel 10 and the rest 0, "others" the reverse, so a search that applies a
  // tolerance to the wrong channel fails one of the two.
  TBDTolerance only, others;
};
constexpr Channel channels[] = {{"red", 16, {10, 0, 0}, {0, 10, 10}},
                                {"green", 8, {0, 10, 0}, {10, 0, 10}},
                                {"blue", 0, {0, 0, 10}, {10, 10, 0}}};

TEST(ColorsMatch, EachChannelAgainstItsOwnTolerance) {
  const uint32_t base = 0x808080;
  for (const Channel& ch : channels) {
    // The values sit on both sides of each limit: a difference of 10 is still accepted, 11 is not.
    for (const int delta : {-11, -10, -1, 0, 1, 10, 11}) {
      SCOPED_TRACE(std::string(ch.name) + " " + std::to_string(delta));
      // Multiplying avoids shifting a negative number, and the unsigned sum wraps into a
      // subtraction: red moved by -11 gives 0x758080. From 0x80, a step of 11 cannot carry into
      // the next channel.
      const uint32_t moved = base + static_cast<uint32_t>(delta * (1 << ch.shift));
      const bool within = delta >= -10 && delta <= 10;
      EXPECT_EQ(ColorsMatch(moved, base, ch.only), within);
      EXPECT_EQ(ColorsMatch(base, moved, ch.only), within);
      // Here the moved channel has tolerance 0, so only an unmoved colour matches.
      EXPECT_EQ(ColorsMatch(moved, base, ch.others), delta == 0);
    }
  }
  // Bits 24-31 play no part; the extreme tolerances accept all or nothing.
  EXPECT_TRUE(ColorsMatch(0xff123456, 0x00123456, {0, 0, 0}));
  EXPECT_TRUE(ColorsMatch(0x000000, 0xffffff, {255, 255, 255}));
  // Black and white differ by 255 in each channel, so a blue tolerance of 254 is enough to refuse
  // the pair.
  EXPECT_FALSE(ColorsMatch(0x000000, 0xffffff, {255, 255, 254}));
  EXPECT_TRUE(ColorsMatch(0x000000, 0xffffff, {INT32_MAX, INT32_MAX, INT32_MAX}));
  // A difference is at least 0, so a negative tolerance refuses even equal colours.
  EXPECT_FALSE(ColorsMatch(0x123456, 0x123456, {-1, 0, 0}));
  EXPECT_FALSE(ColorsMatch(0x123456, 0x123456, {0, 0, INT32_MIN}));
}

// The exact search, and the tolerant one at tolerance 0, on the edge cases.
TEST(FindImage, EdgesOrderAndTransparency) {
  struct Case {
    const char* name;
    Art buffer, picture;
    TPoint expected;
  };
  // Positions are ordered by row and then by column: "wr" at 2, 0 comes before "wr" at 0, 1. In
  // "rgrgrb" the search for "rb" meets an r at 0 and 2 that is followed by g, and settles on 4. A
  // transparent pixel on either side agrees with whatever it meets. Pictures without pixels still
  // have to fit, so 0 x 3 is refused by a buffer 2 high.
  const std::vector<Case> cases = {
      {"same size, equal", {{"rg", "bw"}}, {{"rg", "bw"}}, {0, 0}},
      {"same size, one pixel differs", {{"rg", "bw"}}, {{"rg", "by"}}, kNotFound},
      {"wider than the buffer", {{"rg"}}, {{"rgb"}}, kNotFound},
      {"taller than the buffer", {{"r", "g"}}, {{"r", "g", "b"}}, kNotFound},
      {"touches the right and bottom edges", {{"....", "..rg", "..bw"}}, {{"rg", "bw"}}, {2, 1}},
      {"leftmost of two on a row", {{"....", ".r.r"}}, {{"r"}}, {1, 1}},
      {"upper row wins though further right", {{"..wr", "wr.."}}, {{"wr"}}, {2, 0}},
      {"only the bottom row differs", {{"rg.", "bw.", "rg.", "by."}}, {{"rg", "by"}}, {0, 2}},
      {"first match after near misses", {{"rgrgrb"}}, {{"rb"}}, {4, 0}},
      {"no match", {{"rgb", "wyw"}}, {{"m"}}, kNotFound},
      {"picture's transparent pixel agrees", {{"yyy", "rgb"}}, {{"mg"}, int32_t(kMagenta)}, {0, 1}},
      {"without it the pixel must equal", {{"yyy", "rgb"}}, {{"mg"}}, kNotFound},
      {"all-transparent picture at the first fit",
       {{"rgb", "wyw"}},
       {{"mm", "mm"}, int32_t(kMagenta)},
       {0, 0}},
      {"buffer's transparent pixel agrees", {{"rmb"}, int32_t(kMagenta)}, {{"rg"}}, {0, 0}},
      {"without it the buffer pixel must equal", {{"rmb"}}, {{"rg"}}, kNotFound},
      {"buffer's transparent colour is not a wildcard in the picture",
       {{"rgb"}, int32_t(kRed)},
       {{"wg"}},
       {0, 0}},
      {"a transparent colour above 24 bits equals nothing",
       {{"rgb"}},
       {{"mg"}, int32_t(0x01ff00ff)},
       kNotFound},
      {"picture 0 x 0", {{"rg", "bw"}}, {{}}, {0, 0}},
      {"picture 0 x 2", {{"rg", "bw"}}, {{"", ""}}, {0, 0}},
      {"picture 0 x 3 does not fit", {{"rg", "bw"}}, {{"", "", ""}}, kNotFound},
      {"picture 0 x 0 in an empty buffer", {{}}, {{}}, {0, 0}},
      {"picture 1 x 1 in an empty buffer", {{}}, {{"r"}}, kNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBDBitmapData buffer, picture;
    Load(buffer, c.buffer);
    Load(picture, c.picture);
    EXPECT_EQ(Show(FindImage(buffer, picture)), Show(c.expected));
    // Tolerance 0 must give the same position as the exact search in every one of these cases.
    EXPECT_EQ(Show(FindImageTolerant(buffer, picture, {0, 0, 0})), Show(c.expected));
    // A position that a search reports must also pass the single-position checks; a miss has no
    // position to check.
    if (c.expected != kNotFound) {
      EXPECT_TRUE(buffer.MatchAt(picture, c.expected.X, c.expected.Y));
      EXPECT_TRUE(buffer.MatchAtTolerant(picture, {0, 0, 0}, c.expected.X, c.expected.Y));
    }
  }
}

TEST(FindImage, PicturesWithAZeroSideFitWhereTheirOtherSideFits) {
  TBDBitmapData buffer;
  Load(buffer, {{"rg", "bw"}});
  struct Case {
    int32_t width, height;
    TPoint expected;
  };
  for (const Case c :
       {Case{0, 0, {0, 0}}, {2, 0, {0, 0}}, {3, 0, kNotFound}, {0, 2, {0, 0}}, {0, 3, kNotFound}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    TBDBitmapData picture;
    // Loaded directly, because an Art without rows has width 0 and so cannot describe a picture 2
    // wide and 0 high.
    ASSERT_TRUE(test::LoadPicture(picture, c.width, c.height, {}));
    EXPECT_EQ(Show(FindImage(buffer, picture)), Show(c.expected));
    // The tolerance of -1 refuses any pair, yet nothing is compared in a picture without pixels,
    // so only the fit decides.
    EXPECT_EQ(Show(FindImageTolerant(buffer, picture, {-1, -1, -1})), Show(c.expected));
  }
}

TEST(MatchAt, FitsUpToTheRightAndBottomEdgesOnly) {
  TBDBitmapData buffer, picture;
  Load(buffer, {{"....", "....", "..rg"}});
  Load(picture, {{"rg"}});
  // The buffer is 4 x 3 and the picture 2 x 1, so 2, 2 is the last position that fits: 4 - 2 and 3
  // - 1.
  EXPECT_TRUE(buffer.MatchAt(picture, 2, 2));
  EXPECT_TRUE(buffer.MatchAtTolerant(picture, {0, 0, 0}, 2, 2));
  struct Position {
    int32_t x, y;
  };
  // Beyond the edges (or before them) nothing fits, whatever the tolerance.
  for (const Position p : {Position{3, 2},
                           {2, 3},
                           {INT32_MAX, 2},
                           {2, INT32_MAX},
                           {-1, 2},
                           {2, -1},
                           {INT32_MIN, INT32_MIN}}) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    // Adding the picture's width to an x of INT32_MAX would overflow, so a bounds check must
    // refuse such positions without relying on that sum.
    EXPECT_FALSE(buffer.MatchAt(picture, p.x, p.y));
    EXPECT_FALSE(buffer.MatchAtTolerant(picture, {255, 255, 255}, p.x, p.y));
  }
  // The picture fits here but lies over black pixels, so the pixel values alone decide between
  // these two results.
  EXPECT_FALSE(buffer.MatchAt(picture, 0, 0));
  EXPECT_TRUE(buffer.MatchAtTolerant(picture, {255, 255, 255}, 0, 0));
}

// One channel of one pixel is moved; each channel's tolerance governs it alone.
TEST(FindImageTolerant, EachChannelWithinItsTolerance) {
  const uint32_t base = 0x406080;
  TBDBitmapData buffer;
  // The pair 0x102030, base lies at 1, 1 and 2, 1, so 1, 1 is the only place where the picture can
  // match.
  ASSERT_TRUE(test::LoadPicture(buffer, 3, 2, {0, 0, 0, 0, 0x102030, base}));
  for (const Channel& ch : channels) {
    for (const int delta : {-11, -10, 10, 11}) {
      SCOPED_TRACE(std::string(ch.name) + " " + std::to_string(delta));
      TBDBitmapData picture;
      ASSERT_TRUE(test::LoadPicture(
          picture, 2, 1, {0x102030, base + static_cast<uint32_t>(delta * (1 << ch.shift))}));
      const TPoint within = delta >= -10 && delta <= 10 ? TPoint{1, 1} : kNotFound;
      EXPECT_EQ(Show(FindImageTolerant(buffer, picture, ch.only)), Show(within));
      // The moved channel has tolerance 0 here, so even a step of 10 is refused.
      EXPECT_EQ(Show(FindImageTolerant(buffer, picture, ch.others)), Show(kNotFound));
      EXPECT_EQ(Show(FindImage(buffer, picture)), Show(kNotFound));
    }
  }
}

TEST(FindImageTolerant, ExtremeTolerances) {
  TBDBitmapData buffer, picture, large, blank;
  Load(buffer, {{"rgb", "wyw", "..."}});
  Load(picture, {{"mm", "mb"}});
  Load(large, {{"mmmm"}});
  // The transparent colour does not occur among this picture's own pixels, so it makes none of
  // them transparent.
  Load(blank, {{"rg"}, int32_t(kMagenta)});
  // 255 accepts every pair: the first position wherever the picture fits.
  EXPECT_EQ(Show(FindImageTolerant(buffer, picture, {255, 255, 255})), "0,0");
  EXPECT_EQ(Show(FindImageTolerant(buffer, large, {255, 255, 255})), Show(kNotFound));
  // Each picture pixel has blue 0xff, and each of the four places where it fits covers a buffer
  // pixel with blue 0; that difference of 255 is over 254.
  EXPECT_EQ(Show(FindImageTolerant(buffer, picture, {255, 255, 254})), Show(kNotFound));
  EXPECT_EQ(Show(FindImageTolerant(buffer, picture, {INT32_MAX, INT32_MAX, INT32_MAX})), "0,0");

  // A negative field refuses every pair, even equal ones...
  TBDBitmapData same;
  // This pair occurs exactly at 0, 1 in the buffer, so only the negative tolerance can refuse it.
  Load(same, {{"wy"}});
  for (const TBDTolerance t : {TBDTolerance{-1, 255, 255},
                               {255, -1, 255},
                               {255, 255, -1},
                               {INT32_MIN, INT32_MIN, INT32_MIN}}) {
    EXPECT_EQ(Show(FindImageTolerant(buffer, same, t)), Show(kNotFound));
  }
  // ...apart from pairs that agree through a transparent colour.
  TBDBitmapData hollow;
  Load(hollow, {{"mm", "mm"}, int32_t(kMagenta)});
  // Every pixel of the picture is transparent, so no tolerance is consulted and the first fit
  // wins.
  EXPECT_EQ(Show(FindImageTolerant(buffer, hollow, {-1, -1, -1})), "0,0");
  TBDBitmapData masked;
  Load(masked, {{"wyw"}, int32_t(kWhite)});
  // One transparent pixel is not enough: at 0, 0 the white agrees, but yellow over yellow is still
  // an ordinary pair and is refused.
  EXPECT_EQ(Show(FindImageTolerant(masked, same, {-5, -5, -5})), Show(kNotFound));
  Load(masked, {{"wmw"}, int32_t(kMagenta)});
  EXPECT_EQ(Show(FindImageTolerant(masked, blank, {-5, -5, -5})), Show(kNotFound));
  Load(masked, {{"ymm"}, int32_t(kMagenta)});
  // At 0, 0 the opaque yellow is refused; at 1, 0 both buffer pixels are transparent and agree.
  EXPECT_EQ(Show(FindImageTolerant(masked, same, {-5, -5, -5})), "1,0");
}

TEST(FindColor, TopRowFirstAndWholeValues) {
  TBDBitmapData buffer;
  Load(buffer, {{"..gr", "r..g", "bbbb"}});
  // Red also stands at 0, 1, but the upper row is searched first even though its red lies further
  // right.
  EXPECT_EQ(Show(FindColor(buffer, kRed)), "3,0");
  EXPECT_EQ(Show(FindColor(buffer, kGreen)), "2,0");
  EXPECT_EQ(Show(FindColor(buffer, kBlue)), "0,2");
  EXPECT_EQ(Show(FindColor(buffer, kBlack)), "0,0");
  EXPECT_EQ(Show(FindColor(buffer, kWhite)), Show(kNotFound));
  // Bits 24-31 count in the exact search and play no part in the tolerant one.
  EXPECT_EQ(Show(FindColor(buffer, 0x01000000 | kRed)), Show(kNotFound));
  EXPECT_EQ(Show(FindColorTolerant(buffer, 0x01000000 | kRed, {0, 0, 0})), "3,0");
  EXPECT_EQ(Show(FindColorTolerant(buffer, kRed, {0, 0, 0})), "3,0");

  // Tolerance, per channel.
  EXPECT_EQ(Show(FindColorTolerant(buffer, 0xf50a00, {10, 10, 0})), "3,0");
  // 0xf4 is 244, 11 away from the 255 of red; 0xf5 above is 10 away and just passes.
  EXPECT_EQ(Show(FindColorTolerant(buffer, 0xf40a00, {10, 10, 0})), Show(kNotFound));
  EXPECT_EQ(Show(FindColorTolerant(buffer, 0x00000b, {0, 0, 11})), "0,0");
  EXPECT_EQ(Show(FindColorTolerant(buffer, 0x123456, {255, 255, 255})), "0,0");
  EXPECT_EQ(Show(FindColorTolerant(buffer, kBlack, {-1, 0, 0})), Show(kNotFound));

  // The transparent colour plays no part.
  TBDBitmapData masked;
  Load(masked, {{"rgb"}, int32_t(kGreen)});
  // If the transparent green agreed with everything, as it does in the picture searches, this
  // would give 1, 0.
  EXPECT_EQ(Show(FindColor(masked, kBlue)), "2,0");
  EXPECT_EQ(Show(FindColor(masked, kGreen)), "1,0");
  EXPECT_EQ(Show(FindColorTolerant(masked, kBlue, {0, 0, 0})), "2,0");
}

TEST(FindColor, BuffersWithoutPixelsFindNothing) {
  for (const auto& [w, h] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {0, 4}, {4, 0}}) {
    TBDBitmapData buffer;
    ASSERT_TRUE(test::LoadPicture(buffer, w, h, {}));
    EXPECT_EQ(Show(FindColor(buffer, kBlack)), Show(kNotFound));
    // This tolerance accepts any pixel, so the miss shows that there was none to compare.
    EXPECT_EQ(Show(FindColorTolerant(buffer, kBlack, {255, 255, 255})), Show(kNotFound));
  }
}

// A buffer sized without memory (a failed allocation) is searched as an empty one.
TEST(Searches, BuffersWithoutMemoryAreEmpty) {
  TBDBitmapData hollow, picture, empty, buffer;
  EXPECT_FALSE(hollow.SetSize(100000, 100000));
  Load(picture, {{"r"}});
  Load(buffer, {{"gr", ".."}});
  EXPECT_EQ(Show(FindColor(hollow, kBlack)), Show(kNotFound));
  EXPECT_EQ(Show(FindColorTolerant(hollow, kBlack, {255, 255, 255})), Show(kNotFound));
  EXPECT_EQ(Show(FindImage(hollow, picture)), Show(kNotFound));
  EXPECT_EQ(Show(FindImageTolerant(hollow, picture, {255, 255, 255})), Show(kNotFound));
  EXPECT_FALSE(hollow.MatchAt(picture, 0, 0));
  // An empty picture needs no pixels from the buffer, so it is found even where there are none.
  EXPECT_EQ(Show(FindImage(hollow, empty)), "0,0");
  // As a picture it is the empty picture.
  EXPECT_EQ(Show(FindImage(buffer, hollow)), "0,0");
  EXPECT_EQ(Show(FindImageTolerant(buffer, hollow, {-1, -1, -1})), "0,0");
  // A picture of size 0 still fits at the far corner of the 2 x 2 buffer, where 2 + 0 does not
  // pass 2.
  EXPECT_TRUE(buffer.MatchAt(hollow, 2, 2));
}

TEST(Searches, ChangeNeitherBufferNorLastError) {
  TBDBitmapData buffer, picture;
  Load(buffer, {{"rgb", "wyw"}});
  Load(picture, {{"yw"}});
  // These two calls are meant to fail: each leaves a message in LastError, so the checks at the
  // end can tell whether a search cleared or replaced it.
  EXPECT_FALSE(buffer.LoadFromStream(nullptr, -1));
  EXPECT_FALSE(picture.SaveToStream(nullptr));
  // Copied after the failed load and before the first search, so any later difference in the bytes
  // comes from the searches.
  const std::vector<uint8_t> bufferBytes(buffer.Bits(), buffer.Bits() + buffer.DataSize());
  int32_t x = 0, y = 0;
  EXPECT_TRUE(buffer.FindImage(picture, x, y));
  EXPECT_TRUE(buffer.FindImageTolerant(picture, {1, 1, 1}, x, y));
  EXPECT_TRUE(buffer.FindColor(kYellow, x, y));
  EXPECT_TRUE(buffer.FindColorTolerant(kYellow, {1, 1, 1}, x, y));
  EXPECT_TRUE(buffer.MatchAt(picture, 1, 1));
  EXPECT_EQ(buffer.LastError(), BitmapMessages::NoStream);
  EXPECT_EQ(picture.LastError(), BitmapMessages::NoStream);
  EXPECT_EQ(std::vector<uint8_t>(buffer.Bits(), buffer.Bits() + buffer.DataSize()), bufferBytes);
}

}  // namespace
}  // namespace brellix
