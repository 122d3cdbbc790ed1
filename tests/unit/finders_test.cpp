// The screen point finders over a painted fake screen: the similarity rule,
// the click point offsets and the colour texts they read.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Errors.h"
#include "engine/uFunction.h"
#include "platform/fake/FakeScreen.h"
#include "tests/support/BmpFixtures.h"

namespace brellix {
namespace {

using platform::FakeScreen;

// Pictures from DistinctPixels with its default base stay clear of this value. Their step i gives
// 0x10 + i, 0x20 + i and 0x30 + i, so an equal pixel would need i to be 0x30, 0x40 and 0x50 at
// once. Under the tolerance of 25 that Similar 90 allows, only steps 55 to 73 come close enough in
// all three channels, so a small picture does not match bare background either.
constexpr uint32_t kBackground = 0x406080;

// A picture of w x h distinct pixel values that appear nowhere else on the
// test screens, so its only match is where a test paints it.
std::vector<uint32_t> DistinctPixels(int32_t w, int32_t h, uint32_t base = 0x102030) {
  std::vector<uint32_t> pixels;
  // Each step adds one to all three channels, so 0x102030 is followed by 0x112131. Neighbours
  // therefore differ by only 1 per channel, and a tolerant search tells positions apart by the
  // background around the picture, not by the picture's own pixels.
  for (int32_t i = 0; i < w * h; ++i) pixels.push_back(base + 0x010101u * static_cast<uint32_t>(i));
  return pixels;
}

// The pixels are in rows from the top, left to right, the order LoadPicture is given them in too,
// so the painted area and the loaded picture agree. The vector must hold at least w * h values,
// since the index y * w + x is not checked.
void Paint(FakeScreen& screen, int32_t left, int32_t top, int32_t w, int32_t h,
           const std::vector<uint32_t>& pixels) {
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) screen.SetPixel(left + x, top + y, pixels[y * w + x]);
  }
}

// The rows agree with (100 - similar) * 255 / 100 cut toward zero: 90 gives 25.5 and so 25, and
// 101 gives -2.55 and so -2. A negative tolerance is kept as it is, because it is what makes a
// Similar above 100 match nothing.
TEST(ToleranceForSimilar, FollowsTheSimilarityTable) {
  struct Row {
    int32_t similar;
    // Empty stands for the exact search of Similar 100, which is a different answer from a
    // tolerance of 0.
    std::optional<int32_t> tolerance;
  };
  const std::vector<Row> table = {
      {100, std::nullopt},
      {99, 2},
      {95, 12},
      {90, 25},
      {85, 38},
      {80, 51},
      {75, 63},
      {70, 76},
      {65, 89},
      {60, 102},
      {50, 127},
      {1, 252},
      {0, 255},
      {-100, 510},
      {101, -2},
      {150, -127},
      {200, -255},
      {INT_MAX, INT_MIN},
  };
  for (const Row& row : table) {
    SCOPED_TRACE("Similar " + std::to_string(row.similar));
    const std::optional<TBDTolerance> t = ToleranceForSimilar(row.similar);
    // This has to be an ASSERT: the lines below dereference both optionals, which is only allowed
    // once they are known to be filled or empty together.
    ASSERT_EQ(t.has_value(), row.tolerance.has_value());
    if (!t) continue;
    EXPECT_EQ(t->Red, *row.tolerance);
    EXPECT_EQ(t->Green, *row.tolerance);
    EXPECT_EQ(t->Blue, *row.tolerance);
  }
  // Far beyond the table the tolerance no longer fits 32 bits: it saturates.
  EXPECT_EQ(ToleranceForSimilar(INT_MIN)->Red, INT_MAX);
}

struct PictureCase {
  const char* name;
  int32_t width, height;   // the picture
  int32_t paintX, paintY;  // where it lies on the screen
  // Left and top belong to the scope, right and bottom do not. With right 400, a picture 6 wide at
  // column 394 covers 394 to 399 and is found, while at 395 it would need column 400 and is not.
  int32_t left, top, right, bottom;
  // The match's corner plus half the size, halves cut off: 5x3 at (110, 220) gives 110 + 2 and 220
  // + 1, while 4x4 at the same place gives (112, 222).
  TPoint expected;
};

TEST(FindPicturePoint, GivesTheCentreOfTheFirstMatchInScreenPixels) {
  const std::vector<PictureCase> cases = {
      {"5x3 at column 10, row 20 of a scope at (100, 200)",
       5,
       3,
       110,
       220,
       100,
       200,
       400,
       500,
       {112, 221}},
      {"4x4 at the same place", 4, 4, 110, 220, 100, 200, 400, 500, {112, 222}},
      {"whole screen", 7, 5, 300, 400, 0, 0, 1024, 768, {303, 402}},
      {"1x1 at the scope's corner", 1, 1, 100, 200, 100, 200, 400, 500, {100, 200}},
      {"touching the scope's right and bottom edges",
       6,
       2,
       394,
       498,
       100,
       200,
       400,
       500,
       {397, 499}},
      {"at the screen's bottom-right corner", 3, 3, 1021, 765, 0, 0, 1024, 768, {1022, 766}},
      {"scope left of the screen: grabbed from 0, the given Left still added",
       5,
       3,
       10,
       20,
       -5,
       0,
       200,
       200,
       {-5 + 10 + 2, 20 + 1}},
      {"one pixel too far right of the scope", 6, 2, 395, 498, 100, 200, 400, 500, kNotFound},
      {"outside the scope", 5, 3, 50, 50, 100, 200, 400, 500, kNotFound},
  };
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new screen for each case, so that a picture painted for an earlier case cannot be the
    // match.
    FakeScreen screen(1024, 768, kBackground);
    const std::vector<uint32_t> pixels = DistinctPixels(c.width, c.height);
    Paint(screen, c.paintX, c.paintY, c.width, c.height, pixels);
    TBDBitmapData picture;
    ASSERT_TRUE(test::LoadPicture(picture, c.width, c.height, pixels));
    // The exact and the tolerant search must agree on the point. They can, because a shifted
    // position would lay part of the picture over background, which differs by more than 25 in
    // blue from the pixels of these small pictures.
    for (int32_t similar : {100, 90}) {
      // The starting value shows whether the call writes its result: a search that finds nothing
      // must replace it with kNotFound and not leave the caller's old point standing.
      TPoint point{7, 7};
      FindPicturePoint(screen, &picture, c.left, c.top, c.right, c.bottom, similar, point);
      EXPECT_EQ(point, c.expected) << "Similar " << similar;
    }
  }
}

// Rows decide before columns. The match at (150, 10) wins the first search although the other two
// lie further left, and the order of painting plays no part.
TEST(FindPicturePoint, ReportsTheUppermostThenLeftmostMatch) {
  FakeScreen screen(200, 100, kBackground);
  const std::vector<uint32_t> pixels = DistinctPixels(3, 3);
  Paint(screen, 150, 10, 3, 3, pixels);  // upper, further right
  Paint(screen, 20, 40, 3, 3, pixels);
  Paint(screen, 5, 40, 3, 3, pixels);
  TBDBitmapData picture;
  ASSERT_TRUE(test::LoadPicture(picture, 3, 3, pixels));
  TPoint point;
  FindPicturePoint(screen, &picture, 0, 0, 200, 100, 100, point);
  EXPECT_EQ(point, (TPoint{151, 11}));
  // Starting at row 20 leaves the upper match out. The two others share row 40, so the one at
  // column 5 wins, and its centre comes back in screen pixels, (6, 41), not counted from the
  // scope's top.
  FindPicturePoint(screen, &picture, 0, 20, 200, 100, 100, point);
  EXPECT_EQ(point, (TPoint{6, 41}));
}

TEST(FindPicturePoint, SimilarChoosesExactOrTolerantSearch) {
  // The screen copy of the picture differs by `offset` in every channel.
  struct Row {
    uint32_t offset;
    int32_t similar;
    bool found;
  };
  // The tolerance is inclusive: Similar 99 allows 2, so offset 2 is found and 3 is not, and
  // Similar 90 allows 25 but not 26. Above 100 the tolerance is negative, so even the identical
  // picture of offset 0 is refused.
  const std::vector<Row> table = {
      {0, 100, true}, {1, 100, false}, {2, 99, true},   {3, 99, false},
      {25, 90, true}, {26, 90, false}, {0, 101, false}, {0, 200, false},
  };
  // This base leaves room above each channel. The highest value is the blue of the last pixel,
  // 0x67, and even offset 26 takes it only to 0x81, so no channel carries into the next and the
  // difference is the same in all three.
  const std::vector<uint32_t> pixels = DistinctPixels(4, 2, 0x405060);
  TBDBitmapData picture;
  ASSERT_TRUE(test::LoadPicture(picture, 4, 2, pixels));
  for (const Row& row : table) {
    SCOPED_TRACE("offset " + std::to_string(row.offset) + ", Similar " +
                 std::to_string(row.similar));
    // White is at least 0x98 away from the picture in each channel, far beyond the tolerances used
    // here, so the painted place is the only possible match.
    FakeScreen screen(300, 200, 0xffffff);
    std::vector<uint32_t> shown = pixels;
    // With offset 25, for example, 0x405060 becomes 0x596979.
    for (uint32_t& v : shown) v += row.offset * 0x010101u;
    Paint(screen, 40, 60, 4, 2, shown);
    TPoint point;
    FindPicturePoint(screen, &picture, 0, 0, 300, 200, row.similar, point);
    EXPECT_EQ(point, (row.found ? TPoint{42, 61} : kNotFound));
  }
}

// A picture of one colour on a screen of that colour: every anchor is
// common, so the search over a kept grab converts all of it and searches
// that. The answer stands although no row is kept unconverted any more.
TEST(FindPicturePoint, APictureOfTheScreensOneColourIsFoundWhereTheGrabIsWhollyConverted) {
  FakeScreen screen(1024, 768, 0xffffff);
  TBDBitmapData picture;
  ASSERT_TRUE(test::LoadPicture(picture, 32, 32, std::vector<uint32_t>(32 * 32, 0xffffff)));
  for (const int32_t similar : {100, 90}) {
    // A new finder for each similarity, so the second round starts without a grab or an answer
    // kept from the first.
    TPointFinder finder;
    TPoint point;
    FindPicturePoint(finder, screen, &picture, 100, 50, 1024, 768, similar, point);
    EXPECT_EQ(point, (TPoint{116, 66})) << "Similar " << similar;
  }
}

// Similar 0 gives tolerance 255, which covers the difference between any two channel values. The
// picture is not painted at all, and the search still matches at the scope's corner (30, 40),
// whose centre for 5x3 is (32, 41).
TEST(FindPicturePoint, SimilarZeroFindsTheFirstPositionTried) {
  FakeScreen screen(300, 200, kBackground);
  TBDBitmapData picture;
  ASSERT_TRUE(test::LoadPicture(picture, 5, 3, DistinctPixels(5, 3)));
  TPoint point;
  FindPicturePoint(screen, &picture, 30, 40, 300, 200, 0, point);
  EXPECT_EQ(point, (TPoint{32, 41}));
}

TEST(FindPicturePoint, NoPictureOrNoGrabFindsNothing) {
  FakeScreen screen(300, 200, kBackground);
  TBDBitmapData empty;
  TPoint point{5, 5};
  // Similar 0 is used here as well: it would accept whatever is on the screen, so kNotFound can
  // only come from there being no picture. The point is set to (5, 5) again before the later calls
  // so that a leftover kNotFound cannot pass for a new one.
  FindPicturePoint(screen, nullptr, 0, 0, 300, 200, 0, point);
  EXPECT_EQ(point, kNotFound);
  point = {5, 5};
  FindPicturePoint(screen, &empty, 0, 0, 300, 200, 0, point);
  EXPECT_EQ(point, kNotFound);

  // With Similar 0 any pixels would match, so only a failed grab explains
  // nothing found.
  TBDBitmapData picture;
  ASSERT_TRUE(test::LoadPicture(picture, 2, 2, DistinctPixels(2, 2)));
  for (auto failure :
       {platform::CaptureResult::CaptureFailed, platform::CaptureResult::ExtractFailed}) {
    screen.FailCapturesWith(failure);
    point = {5, 5};
    FindPicturePoint(screen, &picture, 0, 0, 300, 200, 0, point);
    EXPECT_EQ(point, kNotFound);
  }
}

// The width of the first scope, INT_MAX - INT_MIN, does not fit 32 bits, and signed overflow is
// undefined behaviour. The picture is not painted, so kNotFound is the right answer however a
// scope is clamped, and the test is really about the arithmetic on the way there.
TEST(FindPicturePoint, ExtremeScopesDoNotOverflow) {
  FakeScreen screen(64, 48, kBackground);
  TBDBitmapData picture;
  ASSERT_TRUE(test::LoadPicture(picture, 2, 2, DistinctPixels(2, 2)));
  for (const auto& [left, top, right, bottom] :
       std::vector<std::array<int32_t, 4>>{{INT_MIN, INT_MIN, INT_MAX, INT_MAX},
                                           {INT_MAX, INT_MAX, INT_MIN, INT_MIN},
                                           {0, 0, 0, 0}}) {
    TPoint point;
    FindPicturePoint(screen, &picture, left, top, right, bottom, 100, point);
    EXPECT_EQ(point, kNotFound);
  }
}

struct ColorCase {
  const char* name;
  // The text's number has red in the lowest byte, the reverse of the painted pixel: clRed is
  // 0x0000FF as a colour and 0xff0000 on the screen. Likewise 16711680 is 0xFF0000, which means
  // blue, and is painted as 0x0000ff.
  const char* colorText;
  uint32_t pixel;  // painted, red in bits 16-23
  int32_t paintX, paintY;
  int32_t left, top, right, bottom;
  int32_t similar;
  // The pixel itself, with no centre offset as for pictures.
  TPoint expected;
};

// The similarity rule is the one for pictures. Similar 99 allows a difference of 2 per channel, so
// 0xfdfdfd passes for white and 0xfcfcfc, 3 away, does not.
TEST(FindColorPoint, GivesTheFirstPixelOfTheColourInScreenPixels) {
  const std::vector<ColorCase> cases = {
      {"first column of a scope at (100, 50), row 7",
       "clRed",
       0xff0000,
       100,
       57,
       100,
       50,
       300,
       300,
       100,
       {100, 57}},
      {"clBlack is red, green and blue 0",
       "clBlack",
       0x000000,
       250,
       120,
       0,
       0,
       640,
       480,
       100,
       {250, 120}},
      {"a number is a form-library colour: blue lowest",
       "$0000FF",
       0xff0000,
       10,
       20,
       0,
       0,
       640,
       480,
       100,
       {10, 20}},
      {"decimal", "16711680", 0x0000ff, 11, 21, 0, 0, 640, 480, 100, {11, 21}},
      {"identifiers ignore case", "CLLIME", 0x00ff00, 600, 470, 0, 0, 640, 480, 100, {600, 470}},
      {"near colour at Similar 99", "clWhite", 0xfdfdfd, 30, 40, 0, 0, 640, 480, 99, {30, 40}},
      {"too far at Similar 99", "clWhite", 0xfcfcfc, 30, 40, 0, 0, 640, 480, 99, kNotFound},
      {"Similar 101 finds no pixel", "clRed", 0xff0000, 30, 40, 0, 0, 640, 480, 101, kNotFound},
      {"Similar 0 finds the scope's first pixel",
       "clRed",
       0xff0000,
       30,
       40,
       5,
       6,
       640,
       480,
       0,
       {5, 6}},
      {"outside the scope", "clRed", 0xff0000, 30, 40, 100, 100, 640, 480, 100, kNotFound},
  };
  for (const ColorCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeScreen screen(640, 480, kBackground);
    screen.SetPixel(c.paintX, c.paintY, c.pixel);
    TPoint point{7, 7};
    FindColorPoint(screen, c.colorText, c.left, c.top, c.right, c.bottom, c.similar, point);
    EXPECT_EQ(point, c.expected);
  }
}

TEST(FindColorPoint, UnreadableColourTextIsAConversionError) {
  FakeScreen screen(64, 48, kBackground);
  TPoint point;
  EXPECT_THROW(FindColorPoint(screen, "clNoSuchColour", 0, 0, 64, 48, 100, point), EConvertError);
  // The text is read before the screen is, so an unreadable colour costs no capture.
  EXPECT_EQ(screen.CaptureCount(), 0);
}

// Decimal numbers must fit a signed 32-bit integer, while hexadecimal ones may use all 32 bits, so
// $FFFFFFFF is accepted and equals -1. Leading zeros do not count against that limit, and a sign
// comes before the prefix: -$10 is 0xFFFFFFF0.
TEST(StringToColor, ReadsIdentifiersAndIntegers) {
  struct Row {
    const char* text;
    uint32_t value;
  };
  const std::vector<Row> table = {
      {"clBlack", 0x000000},
      {"clMaroon", 0x000080},
      {"clGreen", 0x008000},
      {"clOlive", 0x008080},
      {"clNavy", 0x800000},
      {"clPurple", 0x800080},
      {"clTeal", 0x808000},
      {"clGray", 0x808080},
      {"clSilver", 0xC0C0C0},
      {"clRed", 0x0000FF},
      {"clLime", 0x00FF00},
      {"clYellow", 0x00FFFF},
      {"clBlue", 0xFF0000},
      {"clFuchsia", 0xFF00FF},
      {"clAqua", 0xFFFF00},
      {"clWhite", 0xFFFFFF},
      {"clMoneyGreen", 0xC0DCC0},
      {"clSkyBlue", 0xF0CAA6},
      {"clCream", 0xF0FBFF},
      {"clMedGray", 0xA4A0A0},
      {"clNone", 0x1FFFFFFF},
      {"clDefault", 0x20000000},
      {"clScrollBar", 0xFF000000},
      {"clBtnFace", 0xFF00000F},
      {"clWindow", 0xFF000005},
      {"clWindowText", 0xFF000008},
      {"clMenuBar", 0xFF00001E},
      {"CLWHITE", 0xFFFFFF},
      {"clred", 0x0000FF},
      {"0", 0},
      {"255", 255},
      {"-1", 0xFFFFFFFF},
      {"+7", 7},
      {"2147483647", 0x7FFFFFFF},
      {"-2147483648", 0x80000000},
      {"$FF", 255},
      {"$ff00", 0xFF00},
      {"0x10", 16},
      {"0XAbC", 0xABC},
      {"$FFFFFFFF", 0xFFFFFFFF},
      {"$00000000FF", 255},
      {"-$10", 0xFFFFFFF0},
  };
  for (const Row& row : table) {
    // Compared as unsigned, so that values with the top bit set, such as the system colours from
    // 0xFF000000 up, can be written in the table as they are.
    EXPECT_EQ(static_cast<uint32_t>(StringToColor(row.text)), row.value) << row.text;
  }
}

// The whole text has to be a colour: spaces are not trimmed, trailing characters are not ignored,
// and a sign or prefix needs digits after it. 2147483648 and $100000000 are each one past their
// range and are refused, not wrapped.
TEST(StringToColor, RefusesEverythingElse) {
  for (const char* text :
       {"", "clNoSuchColour", "cl", "Black", "12a", "1.5", " 12", "12 ", "$", "0x", "-", "+",
        "$100000000", "2147483648", "-2147483649", "$-1", "0x$1", "1e3", "clBlack "}) {
    EXPECT_THROW(StringToColor(text), EConvertError) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace brellix

namespace brellix {
namespace {

// A fake screen that vouches for rectangles its test has not painted since a
// stamp: damage information as a real display gives it.
class VouchingScreen : public platform::IScreenCapture {
 public:
  VouchingScreen() : screen(1024, 768, kBackground) {}
  int32_t ScreenWidth() const override { return screen.ScreenWidth(); }
  int32_t ScreenHeight() const override { return screen.ScreenHeight(); }
  platform::CaptureResult Capture(int32_t left, int32_t top, int32_t width, int32_t height,
                                  uint8_t* bits, int32_t lineBytes) override {
    return screen.Capture(left, top, width, height, bits, lineBytes);
  }
  uint64_t GrabRows(int32_t left, int32_t top, int32_t width, int32_t height) override {
    return screen.GrabRows(left, top, width, height);
  }
  bool ConvertGrabbedRows(uint64_t grab, int32_t first, int32_t last, int32_t left, int32_t count,
                          uint8_t* bits, int32_t lineBytes) override {
    return screen.ConvertGrabbedRows(grab, first, last, left, count, bits, lineBytes);
  }
  const uint8_t* GrabbedRow32(uint64_t grab, int32_t row) override {
    return screen.GrabbedRow32(grab, row);
  }
  // One more than the number of recorded changes, so a stamp is at least 1 and 0 stays free to
  // mean that there is none.
  uint64_t DamageStamp() override { return m_changes.size() + 1; }
  bool UnchangedSince(uint64_t stamp, int32_t left, int32_t top, int32_t width,
                      int32_t height) override {
    // Stamp s was given out after s - 1 changes, so the first change it has not seen is at index s
    // - 1. A stamp of 3, for example, skips entries 0 and 1. Stamp 0 is answered false whether or
    // not the loop finds a change.
    for (size_t i = stamp == 0 ? 0 : stamp - 1; i < m_changes.size(); ++i) {
      const auto [x, y] = m_changes[i];
      if (x >= left && x < left + width && y >= top && y < top + height) return false;
    }
    return stamp != 0;
  }
  // Records the change even if the pixel already had that value. Painting on the inner screen
  // directly leaves no record, which is fit only for the setup before a finder has taken its first
  // stamp.
  void Paint(int32_t x, int32_t y, uint32_t value) {
    screen.SetPixel(x, y, value);
    m_changes.push_back({x, y});
  }

  FakeScreen screen;

 private:
  // Only ever appended to: stamps are positions in this list, so removing an entry would change
  // what earlier stamps mean.
  std::vector<std::pair<int32_t, int32_t>> m_changes;
};

TEST(TPointFinder, AnswersAsAFreshGrabAndSearchAndGrabsOnlyForAChangedArea) {
  VouchingScreen vouching;
  const std::vector<uint32_t> pixels = DistinctPixels(4, 3);
  Paint(vouching.screen, 200, 150, 4, 3, pixels);
  TBDBitmapData picture;
  ASSERT_TRUE(test::LoadPicture(picture, 4, 3, pixels));
  TBDBitmapData other;
  // This picture is nowhere on the screen. Against the painted one its blue differs by 0x30 - 0x0c
  // = 36, more than the 25 that Similar 90 allows, so both searches for it must find nothing.
  ASSERT_TRUE(test::LoadPicture(other, 4, 3, DistinctPixels(4, 3, 0x0a0b0c)));

  struct Step {
    const char* what;
    std::function<void()> change;
    const TBDBitmapData* picture;
    int32_t right;
    int32_t similar;
    bool grabs;
  };
  // The steps build on each other, since finder and screen carry over, and their order matters.
  // Pixel (203, 152) is the last one of the 4x3 picture at (200, 150), index 2 * 4 + 3 = 11, so
  // changing it spoils the match and restoring pixels[11] brings it back.
  const std::vector<Step> steps = {
      {"the first search", [] {}, &picture, 400, 100, true},
      {"the same question again", [] {}, &picture, 400, 100, false},
      {"a pixel changes outside the area", [&] { vouching.Paint(600, 10, 0); }, &picture, 400, 100,
       false},
      {"another similarity: the kept grab is searched", [] {}, &picture, 400, 90, false},
      {"another picture", [] {}, &other, 400, 90, false},
      {"the first picture again", [] {}, &picture, 400, 100, false},
      {"another area", [] {}, &picture, 500, 100, true},
      {"a pixel of the picture changes", [&] { vouching.Paint(203, 152, 0); }, &picture, 500, 100,
       true},
      {"it changes back", [&] { vouching.Paint(203, 152, pixels[11]); }, &picture, 500, 90, true},
  };
  TPointFinder finder;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    const int before = vouching.screen.CaptureCount();
    TPoint kept;
    FindPicturePoint(finder, vouching, step.picture, 100, 100, step.right, 300, step.similar, kept);
    // Counted before the fresh search below, which works on the same inner screen and would add
    // its own grab to the counter.
    EXPECT_EQ(vouching.screen.CaptureCount() - before, step.grabs ? 1 : 0);
    TPoint fresh;
    FindPicturePoint(vouching.screen, step.picture, 100, 100, step.right, 300, step.similar, fresh);
    EXPECT_EQ(kept, fresh);
  }
}

TEST(TPointFinder, ASearchToldToStopHasNoAnswerAndTheNextOneSearchesTheKeptGrab) {
  VouchingScreen vouching;
  const std::vector<uint32_t> pixels = DistinctPixels(5, 2);
  Paint(vouching.screen, 30, 40, 5, 2, pixels);
  TBDBitmapData picture;
  ASSERT_TRUE(test::LoadPicture(picture, 5, 2, pixels));
  TPointFinder finder;
  std::atomic<bool> stop{true};
  {
    // Ties the flag to the searches made while this object lives. The flag is already set, so the
    // searches are told to stop from the outset.
    const TBDSearchStop scope(stop);
    ASSERT_FALSE(finder.PreparePicture(vouching, &picture, 0, 0, 1024, 768, 90));
    finder.Search();
    // The picture is on the screen, so kNotFound comes from the stop alone.
    EXPECT_EQ(finder.Point(), kNotFound);
    int32_t x = 0;
    int32_t y = 0;
    // A grab of a copy of the screen: one of the screen itself would take
    // away the finder's unconverted grab.
    FakeScreen copy = vouching.screen;
    TBDBitmapData grab;
    ASSERT_TRUE(grab.CopyScreen(&copy, 0, 0, 0, 0));
    EXPECT_FALSE(grab.FindImage(picture, x, y));
    EXPECT_FALSE(grab.FindColor(pixels[0], x, y));
    stop = false;
    EXPECT_TRUE(grab.FindImage(picture, x, y)) << "the flag is read afresh";
  }
  const int grabs = vouching.screen.CaptureCount();
  // The same question again, now outside the stop's scope. The stopped search must not have been
  // kept as an answer, so the search still has to run, but the unchanged capture count shows that
  // the earlier grab serves for it.
  ASSERT_FALSE(finder.PreparePicture(vouching, &picture, 0, 0, 1024, 768, 90));
  EXPECT_EQ(vouching.screen.CaptureCount(), grabs);
  finder.Search();
  EXPECT_EQ(finder.Point(), (TPoint{32, 41}));
}

// The finder keeps a grab unconverted where the screen offers that, and
// converts only what the search reads. Another grab of the screen takes
// those pixels away: a search that then needs them has no answer, and the
// finder grabs anew instead of answering "not found".
TEST(TPointFinder, AGrabThatTheScreenReplacedIsTakenAnew) {
  VouchingScreen vouching;
  const std::vector<uint32_t> pixels = DistinctPixels(20, 24);
  Paint(vouching.screen, 300, 400, 20, 24, pixels);
  TBDBitmapData picture;
  ASSERT_TRUE(test::LoadPicture(picture, 20, 24, pixels));
  const TPoint centre{310, 412};
  TPointFinder finder;
  TPoint point;
  FindPicturePoint(finder, vouching, &picture, 0, 0, 1024, 768, 100, point);
  EXPECT_EQ(point, centre);
  // An eighth of the screen is 98304 pixels. Staying below it shows that the search converted only
  // part of the grab.
  EXPECT_LT(vouching.screen.ConvertedPixels(), 1024 * 768 / 8);

  const auto grabOfAnother = [&] {
    TBDBitmapData other;
    ASSERT_TRUE(other.CopyScreen(&vouching, 0, 0, 8, 8));
  };
  // Before the next question on the kept grab.
  grabOfAnother();
  // Read after the foreign grab, so that only the finder's own new grab is counted.
  int grabs = vouching.screen.CaptureCount();
  // A different similarity from the first search, so that the answer kept from that one cannot
  // serve and the lost pixels are really needed.
  FindPicturePoint(finder, vouching, &picture, 0, 0, 1024, 768, 90, point);
  EXPECT_EQ(point, centre);
  EXPECT_EQ(vouching.screen.CaptureCount(), grabs + 1);

  // Between the grab and the search.
  vouching.Paint(5, 5, 0);
  ASSERT_FALSE(finder.PreparePicture(vouching, &picture, 0, 0, 1024, 768, 100));
  grabOfAnother();
  finder.Search();
  EXPECT_EQ(finder.Point(), kNotFound);
  grabs = vouching.screen.CaptureCount();
  FindPicturePoint(finder, vouching, &picture, 0, 0, 1024, 768, 100, point);
  EXPECT_EQ(point, centre);
  EXPECT_EQ(vouching.screen.CaptureCount(), grabs + 1);

  // While the search reads it, wherever that happens: also after the rows
  // under the picture, which the search may read where they lie.
  vouching.Paint(6, 6, 1);
  const int64_t before = vouching.screen.GrabbedRowsGiven();
  FindPicturePoint(finder, vouching, &picture, 0, 0, 1024, 768, 100, point);
  // The row count taken from this search sets the loop below, so it has to come from a search that
  // ran to its match.
  ASSERT_EQ(point, centre);
  const int64_t rowsOfASearch = vouching.screen.GrabbedRowsGiven() - before;
  ASSERT_GT(rowsOfASearch, 0);
  // Loses the grab after 0, 1, 2 and so on rows, up to one short of what a complete search was
  // given, so each row request gets its turn to fail. Both halves are checked: Search alone ends
  // with kNotFound, and FindPicturePoint afterwards finds the picture at the price of exactly one
  // more capture.
  for (int rows = 0; rows < rowsOfASearch; ++rows) {
    vouching.Paint(6, 6, static_cast<uint32_t>(rows + 2));
    ASSERT_FALSE(finder.PreparePicture(vouching, &picture, 0, 0, 1024, 768, 100));
    vouching.screen.LoseGrabAfterRows(rows);
    finder.Search();
    // Takes the limit back, so that the next search can read its new grab in full.
    vouching.screen.LoseGrabAfterRows(-1);
    EXPECT_EQ(finder.Point(), kNotFound) << rows;
    grabs = vouching.screen.CaptureCount();
    FindPicturePoint(finder, vouching, &picture, 0, 0, 1024, 768, 100, point);
    EXPECT_EQ(point, centre) << rows;
    EXPECT_EQ(vouching.screen.CaptureCount(), grabs + 1) << rows;
  }
}

}  // namespace
}  // namespace brellix
