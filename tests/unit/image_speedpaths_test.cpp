// The fast paths of the searches, run in every kernel flavour the processor
// offers (portable, SSE2, AVX2): the row kernels against their definitions on
// rows of every width from 1 to 70 and a few long ones, held in memory of
// exactly their size, with and without a key byte to look for first, and
// the searches against the plain reference scan on random, tiled and large
// pictures, transparent colours, pictures touching the edges, every
// tolerance, the search over rows filled on demand, and the bad case of a
// plain scan on a full-HD white screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "image/BitmapData.h"
#include "image/SearchKernels.h"
#include "platform/Point.h"
#include "tests/support/BmpFixtures.h"
#include "tests/support/FillingRows.h"
#include "tests/support/KernelFlavours.h"
#include "tests/support/ReferenceScan.h"

namespace brellix {
namespace {

using test::EveryFlavour;

class Random {
 public:
  explicit Random(uint32_t seed) : m_engine(seed) {}
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_engine); }
  bool OneIn(int n) { return Int(0, n - 1) == 0; }
  uint8_t Byte() { return static_cast<uint8_t>(Int(0, 255)); }

  // Pixel values that share bytes with each other often, so that rows hold
  // pixels agreeing in one or two channels and byte runs that straddle two
  // pixels: what a kernel reading whole vectors must not mistake for a pixel.
  uint32_t Colour() {
    static constexpr uint8_t kBytes[] = {0x00, 0x10, 0x11, 0x80, 0xfe, 0xff};
    if (OneIn(5)) return static_cast<uint32_t>(Int(0, 0xffffff));
    uint32_t v = 0;
    for (int k = 0; k < 3; ++k) v |= static_cast<uint32_t>(kBytes[Int(0, 5)]) << (8 * k);
    return v;
  }

 private:
  std::mt19937 m_engine;
};

// ---- the row kernels ----

TEST_P(EveryFlavour, ScanFindsTheFirstAcceptedPixelOfEveryWidth) {
  Random random(7);
  // Every width up to 70, then rows long enough for many stretches that a
  // look for the key byte may pass over.
  std::vector<int32_t> widths;
  for (int32_t width = 1; width <= 70; ++width) widths.push_back(width);
  widths.insert(widths.end(), {129, 300, 1000});
  for (const int32_t width : widths) {
    for (int round = 0; round < 60; ++round) {
      // Exactly the row's bytes: any read past its end is caught by the
      // sanitizer stage.
      std::vector<uint8_t> row(3 * static_cast<size_t>(width));
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t v = random.Colour();
        for (int k = 0; k < 3; ++k) row[3 * x + k] = static_cast<uint8_t>(v >> (8 * k));
      }
      const uint8_t* target = &row[3 * random.Int(0, width - 1)];
      search::ChannelLimits limits;
      if (!random.OneIn(3)) {
        limits = search::ChannelLimits::From(
            {random.Int(0, 3) == 0 ? random.Int(0, 255) : random.Int(0, 20), random.Int(0, 20),
             random.Int(0, 20)});
      }
      uint8_t around[3] = {target[0], target[1], target[2]};
      if (random.OneIn(2)) around[random.Int(0, 2)] ^= static_cast<uint8_t>(1 << random.Int(0, 7));
      search::PixelRule rule = search::PixelRule::Around(around, limits);
      rule.keyChannel = static_cast<int8_t>(random.Int(-1, 2));
      const int32_t from = random.Int(0, width);
      const int32_t to = random.Int(from, width);
      int32_t want = -1;
      for (int32_t x = from; x < to && want < 0; ++x) {
        if (rule.Accepts(&row[3 * x])) want = x;
      }
      const int32_t got = m_kernels->scan(row.data(), from, to, 3 * width, rule);
      ASSERT_EQ(got, want) << "width " << width << " round " << round << " from " << from << " to "
                           << to << (rule.exact ? " exact" : " tolerant");
    }
  }
}

TEST_P(EveryFlavour, PairScanFindsTheFirstPixelBothRulesAccept) {
  Random random(13);
  const auto fill = [&](std::vector<uint8_t>& run) {
    for (size_t k = 0; k < run.size(); k += 3) {
      const uint32_t v = random.Colour();
      for (int c = 0; c < 3; ++c) run[k + c] = static_cast<uint8_t>(v >> (8 * c));
    }
  };
  for (int32_t width = 1; width <= 70; ++width) {
    for (int round = 0; round < 60; ++round) {
      // Runs of different lengths: the shorter one bounds what may be read.
      std::vector<uint8_t> a(3 * static_cast<size_t>(width + random.Int(0, 2)));
      std::vector<uint8_t> b(3 * static_cast<size_t>(width + random.Int(0, 2)));
      fill(a);
      fill(b);
      const int32_t readable = static_cast<int32_t>(std::min(a.size(), b.size()));
      const search::ChannelLimits limits =
          random.OneIn(2) ? search::ChannelLimits{}
                          : search::ChannelLimits::From(
                                {random.Int(0, 30), random.Int(0, 30), random.Int(0, 30)});
      const search::PixelRule ruleA =
          search::PixelRule::Around(&a[3 * random.Int(0, width - 1)], limits);
      const search::PixelRule ruleB =
          search::PixelRule::Around(&b[3 * random.Int(0, width - 1)], limits);
      const int32_t from = random.Int(0, width);
      const int32_t to = random.Int(from, width);
      int32_t want = -1;
      for (int32_t x = from; x < to && want < 0; ++x) {
        if (ruleA.Accepts(&a[3 * x]) && ruleB.Accepts(&b[3 * x])) want = x;
      }
      ASSERT_EQ(m_kernels->scanPair(a.data(), b.data(), from, to, readable, ruleA, ruleB), want)
          << "width " << width << " round " << round;
    }
  }
}

// One pixel to find in a row of black, at every place, with the window
// ending before it, on it and after it: nothing beyond the window is found.
TEST_P(EveryFlavour, ScanKeepsToItsWindow) {
  const uint8_t target[3] = {0x40, 0x41, 0x42};
  const search::ChannelLimits exact;
  const search::ChannelLimits near = search::ChannelLimits::From({2, 2, 2});
  for (int32_t width = 1; width <= 70; ++width) {
    for (int32_t at = 0; at < width; ++at) {
      std::vector<uint8_t> row(3 * static_cast<size_t>(width), 0);
      std::copy(target, target + 3, row.begin() + 3 * at);
      for (const search::ChannelLimits* limits : {&exact, &near}) {
        search::PixelRule rule = search::PixelRule::Around(target, *limits);
        rule.keyChannel = static_cast<int8_t>(at % 4 - 1);
        for (int32_t to = 0; to <= width; ++to) {
          for (const int32_t from : {0, at, at + 1}) {
            if (from > to) continue;
            const int32_t want = from <= at && at < to ? at : -1;
            ASSERT_EQ(m_kernels->scan(row.data(), from, to, 3 * width, rule), want)
                << "width " << width << " at " << at << " from " << from << " to " << to;
          }
        }
      }
    }
  }
}

TEST_P(EveryFlavour, RunsAgreeAsEveryByteWithinItsChannelsLimit) {
  Random random(11);
  for (int32_t bytes = 0; bytes <= 200; ++bytes) {
    for (int round = 0; round < 40; ++round) {
      std::vector<uint8_t> a(static_cast<size_t>(bytes));
      std::vector<uint8_t> b(static_cast<size_t>(bytes));
      const uint8_t limit[3] = {static_cast<uint8_t>(random.Int(0, 30)),
                                static_cast<uint8_t>(random.OneIn(5) ? 255 : random.Int(0, 30)),
                                static_cast<uint8_t>(random.Int(0, 30))};
      for (int32_t k = 0; k < bytes; ++k) {
        a[k] = random.Byte();
        // Mostly within the limit; now and then one step beyond it.
        const int step = limit[k % 3] + (random.OneIn(static_cast<int>(bytes) + 1) ? 1 : 0);
        const int moved = a[k] + (random.OneIn(2) ? step : -step) * (random.OneIn(3) ? 0 : 1);
        b[k] = static_cast<uint8_t>(std::clamp(moved, 0, 255));
      }
      bool want = true;
      for (int32_t k = 0; k < bytes; ++k) {
        want = want && std::abs(static_cast<int>(a[k]) - b[k]) <= limit[k % 3];
      }
      ASSERT_EQ(m_kernels->runsAgree(a.data(), b.data(), bytes, limit), want)
          << "bytes " << bytes << " round " << round;
    }
  }
}

// Rows of 32-bit pixels of every width up to 70 and a few long ones, held in
// memory of exactly their size, their unused byte set: the even columns
// whose pair's slot is marked, as the slot functions define them, whatever
// the shift of the marks' fold.
TEST_P(EveryFlavour, PairHitsFindTheMarkedPairsOfEveryWidth) {
  Random random(79);
  std::vector<int32_t> widths;
  for (int32_t width = 1; width <= 70; ++width) widths.push_back(width);
  widths.insert(widths.end(), {255, 1000, 1921});
  for (const int32_t width : widths) {
    for (int round = 0; round < 14; ++round) {
      std::vector<uint8_t> row;
      std::vector<uint32_t> values;
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t v = random.Colour();
        values.push_back(v);
        row.insert(row.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                               static_cast<uint8_t>(v >> 16), random.Byte()});
      }
      const bool exact = round % 2 == 0;
      const auto slotOf = [&](int32_t c) {
        return exact ? search::ExactPairSlot(values[c], values[c + 1])
                     : search::TolerantPairSlot(values[c], values[c + 1]);
      };
      // Some of the row's own pairs marked, and some slots at random.
      uint64_t marked[64] = {};
      for (int32_t c = 0; c + 1 < width; c += 2) {
        if (random.OneIn(3)) marked[slotOf(c) >> 6] |= uint64_t{1} << (slotOf(c) & 63);
      }
      for (int k = 0; k < 40; ++k) marked[random.Int(0, 63)] |= uint64_t{1} << random.Int(0, 63);
      std::vector<int32_t> want;
      for (int32_t c = 0; c + 1 < width; c += 2) {
        if ((marked[slotOf(c) >> 6] >> (slotOf(c) & 63) & 1) != 0) want.push_back(c);
      }
      // Every fold shift with each kind of slot.
      search::MarkedSlots slots;
      slots.bits = marked;
      slots.Fold(round % 7);
      std::vector<int32_t> got(static_cast<size_t>(width / 2 + 1), -1);
      const int32_t hits =
          search::ActiveKernels().pairHits(row.data(), width, slots, exact, got.data(), nullptr);
      got.resize(static_cast<size_t>(std::max(hits, 0)));
      ASSERT_EQ(got, want) << "width " << width << " round " << round;
    }
  }
}

// Two runs of 32-bit pixels that agree within the limits, their unused
// bytes different, then one channel of one pixel pushed just over or onto
// its limit: the first pixel over a limit, for every width and place.
TEST_P(EveryFlavour, FirstDisagreeing32FindsThePixelOverItsLimit) {
  Random random(83);
  const uint8_t limits[][4] = {{0, 0, 0, 255}, {25, 25, 25, 255}, {2, 0, 60, 255}};
  for (const auto& limit : limits) {
    for (int32_t width = 1; width <= 40; ++width) {
      std::vector<uint8_t> a(4 * static_cast<size_t>(width));
      std::vector<uint8_t> b(a.size());
      for (size_t k = 0; k < a.size(); ++k) {
        a[k] = random.Byte();
        const int channel = static_cast<int>(k % 4);
        // Within the limit, kept in 0..255.
        const int shift = channel == 3 ? random.Int(0, 255) : random.Int(0, limit[channel]);
        b[k] = static_cast<uint8_t>(a[k] + shift <= 255 ? a[k] + shift : a[k] - shift);
      }
      ASSERT_EQ(search::ActiveKernels().firstDisagreeing32(a.data(), b.data(), width, limit), -1)
          << "width " << width;
      for (int32_t at = 0; at < width; ++at) {
        std::vector<uint8_t> c = b;
        const int channel = random.Int(0, 2);
        uint8_t& byte = c[4 * static_cast<size_t>(at) + channel];
        const uint8_t mine = a[4 * static_cast<size_t>(at) + channel];
        const bool over = random.OneIn(2);
        const int distance = limit[channel] + (over ? 1 : 0);
        byte = static_cast<uint8_t>(mine >= distance ? mine - distance : mine + distance);
        const int32_t want = over ? at : -1;
        ASSERT_EQ(search::ActiveKernels().firstDisagreeing32(a.data(), c.data(), width, limit),
                  want)
            << "width " << width << " at " << at << " channel " << channel;
      }
    }
  }
}

// ---- the searches against the reference ----

struct Pixels {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> values;
  uint32_t& At(int32_t x, int32_t y) { return values[static_cast<size_t>(y) * width + x]; }
  uint32_t At(int32_t x, int32_t y) const { return values[static_cast<size_t>(y) * width + x]; }
};

Pixels Cut(const Pixels& from, int32_t left, int32_t top, int32_t width, int32_t height) {
  Pixels p{width, height, {}};
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      p.values.push_back(from.values[static_cast<size_t>(top + y) * from.width + left + x]);
    }
  }
  return p;
}

// Copies `picture` onto `screen` with its top-left pixel at x0, y0.
void Plant(Pixels& screen, const Pixels& picture, int32_t x0, int32_t y0) {
  for (int32_t y = 0; y < picture.height; ++y) {
    for (int32_t x = 0; x < picture.width; ++x) screen.At(x0 + x, y0 + y) = picture.At(x, y);
  }
}

std::string Text(TPoint p) {
  return std::to_string(p.X) + "," + std::to_string(p.Y);
}

// Every search of `picture` in `screen` agrees with the reference.
void ExpectSameAsReference(const Pixels& screen, int32_t screenTransparent, const Pixels& picture,
                           int32_t pictureTransparent, const TBDTolerance& tolerance,
                           const std::string& where) {
  TBDBitmapData buffer;
  TBDBitmapData pic;
  ASSERT_TRUE(
      test::LoadPicture(buffer, screen.width, screen.height, screen.values, screenTransparent));
  ASSERT_TRUE(
      test::LoadPicture(pic, picture.width, picture.height, picture.values, pictureTransparent));
  const std::string context =
      where + " picture " + std::to_string(picture.width) + "x" + std::to_string(picture.height) +
      " in " + std::to_string(screen.width) + "x" + std::to_string(screen.height) + " tolerance " +
      std::to_string(tolerance.Red) + "," + std::to_string(tolerance.Green) + "," +
      std::to_string(tolerance.Blue) + " transparent " + std::to_string(screenTransparent) + "/" +
      std::to_string(pictureTransparent);
  TPoint got;
  bool found = buffer.FindImage(pic, got.X, got.Y);
  TPoint want = reference::FindImage(buffer, pic);
  ASSERT_EQ(Text(got), Text(want)) << "FindImage " << context;
  ASSERT_EQ(found, want != kNotFound) << context;
  found = buffer.FindImageTolerant(pic, tolerance, got.X, got.Y);
  want = reference::FindImage(buffer, pic, &tolerance);
  ASSERT_EQ(Text(got), Text(want)) << "FindImageTolerant " << context;
  ASSERT_EQ(found, want != kNotFound) << context;
  if (!picture.values.empty()) {
    const uint32_t colour = picture.values[picture.values.size() / 2];
    found = buffer.FindColor(colour, got.X, got.Y);
    want = reference::FindColor(buffer, colour);
    ASSERT_EQ(Text(got), Text(want)) << "FindColor " << context;
    found = buffer.FindColorTolerant(colour ^ 0x030303u, tolerance, got.X, got.Y);
    want = reference::FindColor(buffer, colour ^ 0x030303u, &tolerance);
    ASSERT_EQ(Text(got), Text(want)) << "FindColorTolerant " << context;
  }
}

Pixels RandomScreen(Random& random, int32_t width, int32_t height) {
  Pixels p{width, height, {}};
  for (int32_t i = 0; i < width * height; ++i) p.values.push_back(random.Colour());
  return p;
}

// A screen of repeating tiles with rare blemishes: pictures cut from it
// agree in part at many positions before they agree whole.
Pixels TiledScreen(Random& random, int32_t width, int32_t height) {
  const int tile = random.Int(1, 6);
  std::vector<uint32_t> tiles;
  for (int i = 0; i < tile * tile; ++i) tiles.push_back(random.Colour());
  Pixels p{width, height, {}};
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint32_t v = tiles[(y % tile) * tile + x % tile];
      if (random.OneIn(80)) v ^= static_cast<uint32_t>(random.Int(1, 40));
      p.values.push_back(v);
    }
  }
  return p;
}

TEST_P(EveryFlavour, SearchesAgreeWithTheReferenceOnPicturesOfEveryWidth) {
  Random random(23);
  for (int32_t width = 1; width <= 70; ++width) {
    for (int round = 0; round < 6; ++round) {
      const int32_t screenWidth = width + random.Int(0, 24);
      const int32_t screenHeight = random.Int(4, 20);
      Pixels screen = round % 2 ? TiledScreen(random, screenWidth, screenHeight)
                                : RandomScreen(random, screenWidth, screenHeight);
      const int32_t height = random.Int(1, std::min(screenHeight, 6));
      // Now and then the picture touches the right or the bottom edge.
      const int32_t left =
          random.OneIn(3) ? screenWidth - width : random.Int(0, screenWidth - width);
      const int32_t top =
          random.OneIn(3) ? screenHeight - height : random.Int(0, screenHeight - height);
      Pixels picture = Cut(screen, left, top, width, height);
      if (random.OneIn(2)) {
        // One pixel moved a little or a lot: near matches and misses.
        uint32_t& p = picture.At(random.Int(0, width - 1), random.Int(0, height - 1));
        p ^= static_cast<uint32_t>(random.OneIn(2) ? random.Int(1, 7) : 0x808080);
      }
      int32_t pictureTransparent = -1;
      int32_t screenTransparent = -1;
      switch (random.Int(0, 5)) {
        case 0:
          pictureTransparent =
              static_cast<int32_t>(picture.values[random.Int(0, width * height - 1)]);
          break;
        case 1:
          screenTransparent =
              static_cast<int32_t>(screen.values[random.Int(0, screenWidth * screenHeight - 1)]);
          break;
        default:
          break;
      }
      const int32_t level = random.Int(0, 3) == 0 ? random.Int(-3, 255) : random.Int(0, 12);
      const TBDTolerance tolerance =
          random.OneIn(3) ? TBDTolerance{level, random.Int(0, 255), random.Int(-1, 40)}
                          : TBDTolerance{level, level, level};
      ExpectSameAsReference(screen, screenTransparent, picture, pictureTransparent, tolerance,
                            "width " + std::to_string(width) + " round " + std::to_string(round));
      if (HasFatalFailure()) return;
    }
  }
}

TEST_P(EveryFlavour, SearchesAgreeWithTheReferenceAtEveryTolerance) {
  Random random(31);
  for (int32_t level = -4; level <= 255; ++level) {
    Pixels screen = TiledScreen(random, random.Int(8, 40), random.Int(3, 12));
    const int32_t width = random.Int(1, screen.width);
    const int32_t height = random.Int(1, screen.height);
    Pixels picture = Cut(screen, random.Int(0, screen.width - width),
                         random.Int(0, screen.height - height), width, height);
    uint32_t& p = picture.At(random.Int(0, width - 1), random.Int(0, height - 1));
    // Moved by the level or by one more, in one channel.
    const int shift = 8 * random.Int(0, 2);
    const int channel = static_cast<int>((p >> shift) & 0xff);
    const int moved = std::clamp(
        channel + (std::max(level, 0) + random.Int(0, 1)) * (channel > 127 ? -1 : 1), 0, 255);
    p = (p & ~(0xffu << shift)) | (static_cast<uint32_t>(moved) << shift);
    ExpectSameAsReference(screen, -1, picture, random.OneIn(4) ? static_cast<int32_t>(p) : -1,
                          {level, level, level}, "level " + std::to_string(level));
    if (HasFatalFailure()) return;
  }
}

// Tall screens: many rows of positions, matches in several of them, with a
// match sometimes only in the last row or in a row of its own.
TEST_P(EveryFlavour, TallScreensKeepTheOrderOfPositions) {
  Random random(59);
  for (int round = 0; round < 120; ++round) {
    Pixels screen = round % 3 ? TiledScreen(random, random.Int(6, 30), random.Int(20, 90))
                              : RandomScreen(random, random.Int(6, 30), random.Int(20, 90));
    const int32_t width = random.Int(1, std::min(screen.width, 5));
    const int32_t height = random.Int(1, 4);
    const int32_t top =
        random.OneIn(4) ? screen.height - height : random.Int(0, screen.height - height);
    Pixels picture = Cut(screen, random.Int(0, screen.width - width), top, width, height);
    const int32_t level = random.OneIn(2) ? 0 : random.Int(1, 30);
    ExpectSameAsReference(screen, -1, picture, -1, {level, level, level},
                          "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

// Pictures beyond the full colour count: the anchor comes from a grid of
// their pixels, or from a full look when the grid meets only transparent ones.
TEST_P(EveryFlavour, LargePicturesAndMostlyTransparentOnes) {
  Random random(43);
  const Pixels screen = TiledScreen(random, 280, 268);
  struct Case {
    const char* name;
    uint32_t background;  // the picture's colour outside its one odd pixel
    bool transparentBackground;
  };
  const Case cases[] = {{"opaque", 0, false}, {"transparent but one pixel", 0x010203, true}};
  for (const Case& c : cases) {
    Pixels picture = Cut(screen, 17, 9, 261, 257);
    if (c.transparentBackground) {
      for (uint32_t& v : picture.values) v = c.background;
      // Off every grid line: columns and rows step by 2 in a picture this size.
      picture.At(259, 255) = screen.values[static_cast<size_t>(9 + 255) * 280 + 17 + 259];
    }
    for (const int32_t level : {0, 3, 40}) {
      ExpectSameAsReference(screen, -1, picture,
                            c.transparentBackground ? static_cast<int32_t>(c.background) : -1,
                            {level, level, level}, c.name);
      if (HasFatalFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, EveryFlavour, ::testing::ValuesIn(test::FlavourNames()),
                         test::FlavourName);

// ---- near matches everywhere ----

// The exact search by row hashes, which takes over when near matches cost
// too much, against the reference on its own: random, tiled and tall
// screens, pictures with repeated rows, every match order.
TEST(RowHashSearch, AgreesWithTheReference) {
  Random random(67);
  for (int round = 0; round < 400; ++round) {
    const int32_t screenWidth = random.Int(1, 40);
    const int32_t screenHeight = random.Int(1, 60);
    Pixels screen = round % 2 ? TiledScreen(random, screenWidth, screenHeight)
                              : RandomScreen(random, screenWidth, screenHeight);
    const int32_t width = random.Int(1, screenWidth);
    const int32_t height = random.Int(1, std::min(screenHeight, 8));
    Pixels picture = Cut(screen, random.Int(0, screenWidth - width),
                         random.Int(0, screenHeight - height), width, height);
    if (random.OneIn(3)) picture.At(random.Int(0, width - 1), random.Int(0, height - 1)) ^= 0x10;
    TBDBitmapData buffer;
    TBDBitmapData pic;
    ASSERT_TRUE(test::LoadPicture(buffer, screen.width, screen.height, screen.values));
    ASSERT_TRUE(test::LoadPicture(pic, picture.width, picture.height, picture.values));
    TPoint got;
    const bool found =
        search::FindPictureByRowHashes(search::View(buffer), search::View(pic), 0, got.X, got.Y);
    const TPoint want = reference::FindImage(buffer, pic);
    ASSERT_EQ(Text(got), Text(want)) << "round " << round;
    ASSERT_EQ(found, want != kNotFound) << "round " << round;
  }
}

// Screens of a repeating pattern that the picture follows but for one or two
// pixels: every aligned position is a near match. Absent, and present once
// where the screen carries the same odd pixels.
TEST(SearchNearMatchesEverywhere, PeriodicScreensAgreeWithTheReference) {
  Random random(71);
  struct Pattern {
    const char* name;
    int period;
    std::vector<uint32_t> colours;  // period x period, row by row
  };
  const Pattern patterns[] = {
      {"checkerboard", 2, {0x000000, 0xffffff, 0xffffff, 0x000000}},
      {"weave",
       3,
       {0x202020, 0xe0e0e0, 0x202020, 0xe0e0e0, 0xe0e0e0, 0x808080, 0x202020, 0x808080, 0xe0e0e0}},
      {"flat", 1, {0xd4d0c8}},
  };
  constexpr int32_t kWidth = 120;
  constexpr int32_t kHeight = 90;
  constexpr int32_t kSide = 20;
  for (const Pattern& pattern : patterns) {
    Pixels screen{kWidth, kHeight, {}};
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        screen.values.push_back(
            pattern.colours[(y % pattern.period) * pattern.period + x % pattern.period]);
      }
    }
    for (const int odd : {1, 2, 2, 2}) {
      for (const bool present : {false, true}) {
        Pixels picture = Cut(screen, 0, 0, kSide, kSide);
        Pixels onScreen = screen;
        // The odd pixels sit late in a plain scan's order: the top rows, right.
        const int32_t left = random.Int(30, kWidth - kSide);
        const int32_t top = random.Int(30, kHeight - kSide);
        for (int k = 0; k < odd; ++k) {
          // The first late for a plain scan (the top rows, right), the next anywhere.
          const int32_t i = k == 0 ? kSide - 1 - random.Int(0, 3) : random.Int(0, kSide - 1);
          const int32_t j = k == 0 ? random.Int(0, 2) : random.Int(3, kSide - 1);
          // Another colour of the pattern, so that the odd pixel's colour is
          // everywhere too; the flat screen has none and takes a new one.
          uint32_t value = picture.At(i, j) ^ 0x5a5a5a;
          for (const uint32_t colour : pattern.colours) {
            if (colour != picture.At(i, j)) value = colour;
          }
          picture.At(i, j) = value;
          onScreen.At(left + i, top + j) = value;
        }
        for (const int32_t level : {0, 12, 25}) {
          ExpectSameAsReference(present ? onScreen : screen, -1, picture, -1, {level, level, level},
                                std::string(pattern.name) + " odd " + std::to_string(odd) +
                                    (present ? " present" : " absent"));
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

// Near matches that all fail at one pixel make the scan look for that pixel
// with the anchor for the rest of the band of rows; one more, wrong
// elsewhere, makes the comparisons learn another pixel. A later row of the
// band whose first anchor hit was found before all that, by the anchor
// alone, holds a copy wrong in just the first pixel: it is no match.
TEST(SearchNearMatchesEverywhere, APixelLearnedOnOneRowIsStillComparedOnTheNext) {
  const uint32_t background = 0x606060;
  const uint32_t wrong = 0x0000ff;
  // The bottom right pixel, where the plain order fails, has the colour of
  // the background, so the anchor is another of the picture's colours.
  const Pixels picture{3, 2, {0x102030, 0x405060, 0x708090, 0xa0b0c0, 0xd0e0f0, background}};
  Pixels nearMatch = picture;
  nearMatch.At(2, 1) = wrong;
  Pixels wrongElsewhere = picture;
  wrongElsewhere.At(1, 1) = wrong;
  Pixels screen{130, 1024, std::vector<uint32_t>(130 * 1024, background)};
  for (int32_t k = 0; k < 40; ++k) Plant(screen, nearMatch, 3 * k, 0);
  Plant(screen, wrongElsewhere, 124, 0);
  Plant(screen, nearMatch, 50, 4);
  for (const int32_t level : {0, 25}) {
    ExpectSameAsReference(screen, -1, picture, -1, {level, level, level}, "learned pixel");
    if (HasFatalFailure()) return;
  }
}

// ---- searches over rows filled on demand ----

constexpr uint32_t kPoison = 0x5aa55a;

// FindImageInRows over a buffer that starts as poison and is filled from
// the screen as the search asks, with and without the rows offered as
// 32-bit pixels: the reference's answer on the whole screen. The larger
// share of the screen it filled goes to `filledShare`.
void ExpectRowsSearchAsReference(const Pixels& screen, const Pixels& picture,
                                 int32_t pictureTransparent, const TBDTolerance* tolerance,
                                 const std::string& where, double* filledShare = nullptr) {
  TBDBitmapData source;
  TBDBitmapData pic;
  ASSERT_TRUE(test::LoadPicture(source, screen.width, screen.height, screen.values));
  ASSERT_TRUE(
      test::LoadPicture(pic, picture.width, picture.height, picture.values, pictureTransparent));
  const TPoint want = reference::FindImage(source, pic, tolerance);
  const std::string context =
      where + ": picture " + std::to_string(picture.width) + "x" + std::to_string(picture.height) +
      " in " + std::to_string(screen.width) + "x" + std::to_string(screen.height) +
      (tolerance ? " tolerance " + std::to_string(tolerance->Red) + "," +
                       std::to_string(tolerance->Green) + "," + std::to_string(tolerance->Blue)
                 : " exact");
  if (filledShare) *filledShare = 0;
  for (const bool words : {false, true}) {
    TBDBitmapData searched;
    test::FillingRows rows(source, searched, kPoison, words);
    TPoint got;
    const bool found = searched.FindImageInRows(pic, tolerance, rows, got.X, got.Y);
    ASSERT_EQ(Text(got), Text(want)) << context << (words ? ", 32-bit rows" : "");
    ASSERT_EQ(found, want != kNotFound) << context;
    if (filledShare) {
      *filledShare =
          std::max(*filledShare, static_cast<double>(rows.FilledPixels()) /
                                     (static_cast<double>(screen.width) * screen.height));
    }
  }
}

// A screen of blocks in a few colours with scattered noise: flat stretches
// where pairs of one colour abound, and edges where they do not.
Pixels BlockScreen(Random& random, int32_t width, int32_t height) {
  std::vector<uint32_t> palette;
  for (int k = 0; k < 5; ++k) palette.push_back(random.Colour());
  Pixels p{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, palette[0])};
  for (int block = 0; block < 60; ++block) {
    const int32_t w = random.Int(2, 60);
    const int32_t h = random.Int(2, 40);
    const int32_t left = random.Int(0, width - 1);
    const int32_t top = random.Int(0, height - 1);
    const uint32_t colour = palette[random.Int(0, 4)];
    for (int32_t y = top; y < std::min(height, top + h); ++y) {
      for (int32_t x = left; x < std::min(width, left + w); ++x) p.At(x, y) = colour;
    }
  }
  for (uint32_t& v : p.values) {
    if (random.OneIn(40)) v = random.Colour();
  }
  return p;
}

// Screens of every kind with the picture cut from them, touching the edges
// now and then, changed in one pixel or not, and copies of it planted
// elsewhere, some changed: the first match in the plain order, at every
// kind of tolerance, sampled or not (short pictures, transparent ones,
// large tolerances).
TEST(SearchInRowsFilledOnDemand, AgreesWithTheReference) {
  Random random(83);
  const TBDTolerance tolerances[] = {{0, 0, 0},   {1, 1, 1},    {12, 12, 12}, {25, 25, 25},
                                     {25, 3, 10}, {26, 26, 26}, {40, 40, 40}, {-1, 5, 5}};
  for (int round = 0; round < 48; ++round) {
    const int32_t width = random.Int(256, 400);
    const int32_t height = random.Int(256, 330);
    Pixels screen = round % 3 == 0   ? RandomScreen(random, width, height)
                    : round % 3 == 1 ? BlockScreen(random, width, height)
                                     : TiledScreen(random, width, height);
    const int32_t h = random.OneIn(5) ? random.Int(1, 15) : random.Int(16, 48);
    const int32_t w = random.Int(1, 40);
    const int32_t left = random.OneIn(4) ? width - w : random.Int(0, width - w);
    const int32_t top = random.OneIn(4) ? height - h : random.Int(0, height - h);
    Pixels picture = Cut(screen, left, top, w, h);
    if (random.OneIn(2)) picture.At(random.Int(0, w - 1), random.Int(0, h - 1)) ^= 0x0a0a0a;
    for (int copies = random.Int(0, 3); copies > 0; --copies) {
      const int32_t x0 = random.Int(0, width - w);
      const int32_t y0 = random.Int(0, height - h);
      Plant(screen, picture, x0, y0);
      if (random.OneIn(2)) screen.At(x0 + random.Int(0, w - 1), y0 + random.Int(0, h - 1)) ^= 0x30;
    }
    if (random.OneIn(3)) {
      // Two copies a few rows apart, the lower one further left: the upper
      // one comes first, also where both lie in one group of rows.
      const int32_t x0 = random.Int(w + 1, width - w);
      const int32_t y0 = random.Int(0, height - h - 16);
      const int32_t dx[] = {0, -random.Int(1, w)};
      const int32_t dy[] = {0, random.Int(1, 15)};
      for (int k = 0; k < 2; ++k) {
        Plant(screen, picture, x0 + dx[k], y0 + dy[k]);
      }
    }
    const int32_t transparent =
        random.OneIn(8) ? static_cast<int32_t>(picture.values[random.Int(0, w * h - 1)]) : -1;
    const TBDTolerance& tolerance = tolerances[random.Int(0, 7)];
    const bool exact = random.OneIn(3);
    ExpectRowsSearchAsReference(screen, picture, transparent, exact ? nullptr : &tolerance,
                                "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

// Pictures that repeat their rows, as flat areas and lines of text do, with
// copies planted whole or changed in one pixel of a repeated row, some in
// the screen's last rows where the last group of positions is short: one
// comparison of a sampled row stands for every row equal to the one
// compared, and never for a row it does not equal or a position outside
// the group.
TEST(SearchInRowsFilledOnDemand, PicturesThatRepeatTheirRowsAgreeWithTheReference) {
  Random random(107);
  const TBDTolerance similar{25, 25, 25};
  for (int round = 0; round < 32; ++round) {
    const int32_t width = random.Int(256, 400);
    const int32_t height = random.Int(256, 330);
    Pixels screen =
        round % 2 == 0 ? BlockScreen(random, width, height) : RandomScreen(random, width, height);
    const int32_t h = random.Int(16, 40);
    const int32_t w = random.Int(3, 40);
    std::vector<std::vector<uint32_t>> patterns(static_cast<size_t>(random.Int(1, 4)));
    for (auto& pattern : patterns) {
      for (int32_t x = 0; x < w; ++x) pattern.push_back(random.Colour());
    }
    Pixels picture{w, h, {}};
    for (int32_t y = 0; y < h; ++y) {
      const auto& pattern = patterns[static_cast<size_t>(random.Int(0, int(patterns.size()) - 1))];
      picture.values.insert(picture.values.end(), pattern.begin(), pattern.end());
    }
    for (int copies = random.Int(1, 4); copies > 0; --copies) {
      const int32_t x0 = random.Int(0, width - w);
      const int32_t y0 =
          random.OneIn(2) ? height - h - random.Int(0, 3) : random.Int(0, height - h);
      Plant(screen, picture, x0, y0);
      if (random.OneIn(2)) screen.At(x0 + random.Int(0, w - 1), y0 + random.Int(0, h - 1)) ^= 0x40;
    }
    ExpectRowsSearchAsReference(screen, picture, -1, random.OneIn(2) ? nullptr : &similar,
                                "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

// Copies of a picture that repeats its rows, each changed in another one of
// its pixels and none whole: no copy matches, so every pixel of every row
// is compared at a position some comparison of an equal row let through.
// The last rows repeat a row of their own, as the comparisons begin there.
TEST(SearchInRowsFilledOnDemand, EveryPixelOfAPictureThatRepeatsItsRowsIsCompared) {
  Random random(109);
  const int32_t w = 4;
  const int32_t h = 16;
  Pixels screen = RandomScreen(random, 640, 480);
  std::vector<uint32_t> patterns[3];
  for (auto& pattern : patterns) {
    for (int32_t x = 0; x < w; ++x) {
      pattern.push_back(static_cast<uint32_t>(random.Int(0, 0xffffff)));
    }
  }
  Pixels picture{w, h, {}};
  for (int32_t y = 0; y < h; ++y) {
    const auto& pattern = y >= h - 3 ? patterns[2] : patterns[random.Int(0, 1)];
    picture.values.insert(picture.values.end(), pattern.begin(), pattern.end());
  }
  const int32_t across = screen.width / (w + 1);
  for (int32_t k = 0; k < w * h; ++k) {
    const int32_t x0 = (k % across) * (w + 1);
    const int32_t y0 = (k / across) * (h + 1);
    Plant(screen, picture, x0, y0);
    screen.At(x0 + k % w, y0 + k / w) ^= 0x40;
  }
  const TBDTolerance similar{25, 25, 25};
  for (const TBDTolerance* tolerance : {static_cast<const TBDTolerance*>(nullptr), &similar}) {
    ExpectRowsSearchAsReference(screen, picture, -1, tolerance, "changed copies");
    if (HasFatalFailure()) return;
  }
}

// The point of the search: on a full-HD screen without the picture it fills
// a small share of the pixels, and finds the picture where it is.
TEST(SearchInRowsFilledOnDemand, FillsLittleOfAScreenWithoutThePicture) {
  Random random(89);
  Pixels screen{1920, 1080, {}};
  for (int32_t i = 0; i < 1920 * 1080; ++i) {
    screen.values.push_back(static_cast<uint32_t>(random.Int(0, 0xffffff)));
  }
  const Pixels present = Cut(screen, 1700, 1000, 32, 32);
  Pixels absent = present;
  absent.At(20, 5) ^= 0x808080;
  const TBDTolerance similar90{25, 25, 25};
  for (const TBDTolerance* tolerance : {static_cast<const TBDTolerance*>(nullptr), &similar90}) {
    double filled = 1;
    ExpectRowsSearchAsReference(screen, absent, -1, tolerance, "absent", &filled);
    EXPECT_LT(filled, 0.1);
    ExpectRowsSearchAsReference(screen, present, -1, tolerance, "present", &filled);
    EXPECT_LT(filled, 0.1);
  }
}

// Copies side by side in one row of positions, an odd and an even number of
// columns apart: whichever of its anchor pairs finds each, the left one wins.
TEST(SearchInRowsFilledOnDemand, CopiesSideBySideInOneRowKeepTheirOrder) {
  Random random(101);
  for (const int32_t gap : {0, 1, 2, 3}) {
    Pixels screen = RandomScreen(random, 640, 480);
    Pixels picture = Cut(screen, 300, 300, 20, 24);
    const int32_t left = 100 + gap;
    for (const int32_t x0 : {left, left + 20 + gap, left + 40 + 2 * gap + 1}) {
      Plant(screen, picture, x0, 200);
    }
    const TBDTolerance similar{9, 9, 9};
    for (const TBDTolerance* tolerance : {static_cast<const TBDTolerance*>(nullptr), &similar}) {
      ExpectRowsSearchAsReference(screen, picture, -1, tolerance, "gap " + std::to_string(gap));
      if (HasFatalFailure()) return;
    }
  }
}

// A row that cannot be had (the grab is gone) ends the search with no answer,
// sampled or not, wherever it happens.
TEST(SearchInRowsFilledOnDemand, ARefusedRowEndsTheSearchWithoutAnAnswer) {
  Random random(97);
  const Pixels screen = RandomScreen(random, 640, 480);
  TBDBitmapData source;
  ASSERT_TRUE(test::LoadPicture(source, screen.width, screen.height, screen.values));
  for (const int32_t side : {32, 8}) {
    const Pixels cut = Cut(screen, 600, 440, side, 40 - side / 4);
    TBDBitmapData picture;
    ASSERT_TRUE(test::LoadPicture(picture, cut.width, cut.height, cut.values));
    for (const int refuseAfter : {0, 1, 5, 20, 28}) {
      TBDBitmapData searched;
      test::FillingRows rows(source, searched, kPoison, refuseAfter % 2 == 0);
      rows.RefuseAfter(refuseAfter);
      TPoint got{7, 7};
      EXPECT_FALSE(searched.FindImageInRows(picture, nullptr, rows, got.X, got.Y))
          << side << " " << refuseAfter;
      EXPECT_EQ(got, kNotFound) << side << " " << refuseAfter;
    }
  }
}

// ---- the bad case of a plain scan ----

// A full-HD white screen and a 64x64 white picture whose one odd pixel is the
// last a plain scan compares (the top row's right end). Every position nearly
// agrees; the answer is known by construction.
TEST(SearchBadCase, WhiteScreenAndWhitePictureWithOneOddPixel) {
  constexpr int32_t kWidth = 1920;
  constexpr int32_t kHeight = 1080;
  constexpr int32_t kSide = 64;
  struct Case {
    const char* name;
    uint32_t odd;
    int32_t tolerance;  // negative: the exact search
    bool onScreen;      // the odd pixel is also on the screen, at (1700, 900)
    TPoint want;
  };
  const Case cases[] = {
      {"exact, odd pixel nowhere", 0x7f7f7f, -1, false, kNotFound},
      {"similar 90, odd pixel nowhere", 0x7f7f7f, 25, false, kNotFound},
      {"exact, odd pixel once on the screen", 0x7f7f7f, -1, true, {1700 - (kSide - 1), 900}},
      {"similar 90, odd pixel once on the screen", 0x7f7f7f, 25, true, {1700 - (kSide - 1), 900}},
      {"similar 90, odd pixel just within", 0xe6e6e6, 25, false, {0, 0}},
      {"similar 90, odd pixel just beyond", 0xe5ffff, 25, false, kNotFound},
      {"exact, odd pixel one step off white", 0xfffffe, -1, false, kNotFound},
  };
  std::vector<uint32_t> white(static_cast<size_t>(kWidth) * kHeight, 0xffffff);
  for (const Case& c : cases) {
    std::vector<uint32_t> screenPixels = white;
    if (c.onScreen) screenPixels[static_cast<size_t>(900) * kWidth + 1700] = c.odd;
    std::vector<uint32_t> picturePixels(kSide * kSide, 0xffffff);
    picturePixels[kSide - 1] = c.odd;
    TBDBitmapData screen;
    TBDBitmapData picture;
    ASSERT_TRUE(test::LoadPicture(screen, kWidth, kHeight, screenPixels));
    ASSERT_TRUE(test::LoadPicture(picture, kSide, kSide, picturePixels));
    TPoint got;
    const bool found = c.tolerance < 0
                           ? screen.FindImage(picture, got.X, got.Y)
                           : screen.FindImageTolerant(
                                 picture, {c.tolerance, c.tolerance, c.tolerance}, got.X, got.Y);
    EXPECT_EQ(Text(got), Text(c.want)) << c.name;
    EXPECT_EQ(found, c.want != kNotFound) << c.name;
    // The same over rows filled on demand.
    const TBDTolerance tolerance{c.tolerance, c.tolerance, c.tolerance};
    TBDBitmapData searched;
    test::FillingRows rows(screen, searched, kPoison);
    got = {7, 7};
    EXPECT_EQ(searched.FindImageInRows(picture, c.tolerance < 0 ? nullptr : &tolerance, rows, got.X,
                                       got.Y),
              c.want != kNotFound)
        << c.name;
    EXPECT_EQ(Text(got), Text(c.want)) << "rows filled on demand: " << c.name;
  }
}

}  // namespace
}  // namespace brellix
