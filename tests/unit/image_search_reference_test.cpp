// Every search against the plain reference scan, on many random buffers and
// pictures: pictures cut from the buffer (some moved a little, some with
// transparent pixels), random pictures, transparent colours on both sides,
// and every tolerance from the negatives to 255. Fixed seeds: the same cases
// on every run.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "image/BitmapData.h"
#include "platform/Point.h"
#include "tests/support/BmpFixtures.h"
#include "tests/support/ReferenceScan.h"

namespace brellix {
namespace {

// Draws random buffers, pictures, transparent colours and tolerances, and checks that the searches
// of TBDBitmapData agree with the reference scan on each. The tests build the pixel lists, and
// Compare loads them into two buffers, runs the searches and stops at the first difference. One
// Cases object feeds a whole run from a single generator, so every draw shifts the ones after it:
// adding, removing or reordering a draw changes all later cases of that seed. To replay a reported
// case, run its seed from the start.
class Cases {
 public:
  explicit Cases(uint32_t seed) : m_random(seed) {}

  // Both ends are included and lo must not exceed hi, so callers that index a list check first
  // that it is not empty.
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_random); }
  bool OneIn(int n) { return Int(0, n - 1) == 0; }

  // Colours from a small palette (many exact matches), the palette moved by a
  // few steps per channel (near matches), or anything.
  uint32_t Colour() {
    // The last two differ by one in red and green and not at all in blue, so a tolerance of 1, 1,
    // 0 already joins them.
    static constexpr uint32_t kPalette[] = {0x000000, 0xffffff, 0x3060c0, 0x3161c0};
    const uint32_t base = kPalette[Int(0, 3)];
    switch (Int(0, 2)) {
      case 0:
        return base;
      case 1:
        return Moved(base, 12);
      default:
        return static_cast<uint32_t>(Int(0, 0xffffff));
    }
  }

  uint32_t Moved(uint32_t value, int most) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      // Each channel is moved and clamped by itself, so nothing carries or borrows into its
      // neighbour: 0xff moved by +5 stays 0xff, and 0x00 moved by -3 stays 0x00.
      const int channel = static_cast<int>((value >> shift) & 0xff) + Int(-most, most);
      out |= static_cast<uint32_t>(std::clamp(channel, 0, 255)) << shift;
    }
    return out;
  }

  int32_t TransparentFor(const std::vector<uint32_t>& pixels) {
    // Half of the draws (3 to 5) give no transparent colour. Draw 0 takes a colour that is present
    // in the picture, so at least one pixel is then transparent.
    switch (Int(0, 5)) {
      case 0:
        return pixels.empty() ? 0 : static_cast<int32_t>(pixels[Int(0, pixels.size() - 1)]);
      case 1:
        return static_cast<int32_t>(Colour());
      case 2:
        return static_cast<int32_t>(0x01000000u | Colour());  // equals no pixel
      default:
        return -1;
    }
  }

  TBDTolerance Tolerance(int32_t level) {
    // The level under test goes into all three channels or into one of them, with the others drawn
    // apart, so a search that mixes up the channels gives a different answer. Values below 0
    // refuse every compared pair.
    switch (Int(0, 3)) {
      case 0:
        return {level, level, level};
      case 1:
        return {level, Int(-2, 255), Int(-2, 255)};
      case 2:
        return {Int(-2, 40), level, Int(-2, 40)};
      default:
        return {Int(0, 40), Int(0, 40), level};
    }
  }

 private:
  std::mt19937 m_random;
};

struct Picture {
  int32_t width = 0, height = 0;
  // Row by row without padding: pixel x, y is at y * width + x, and the size is width * height,
  // which is 0 when either side is 0.
  std::vector<uint32_t> pixels;
};

std::string Describe(const Picture& p, int32_t transparent) {
  std::ostringstream out;
  // std::hex comes after the transparent colour, so that one prints in decimal and the pixels in
  // hex: "2x1 transparent -1 [ff0000 ff ]".
  out << p.width << "x" << p.height << " transparent " << transparent << " [" << std::hex;
  for (const uint32_t v : p.pixels) out << v << " ";
  out << "]";
  return out.str();
}

std::string Show(TPoint p) {
  return std::to_string(p.X) + "," + std::to_string(p.Y);
}

// Runs every search of one buffer and one picture against the reference.
void Compare(Cases& cases, const Picture& buffer, int32_t bufferTransparent, const Picture& picture,
             int32_t pictureTransparent, const TBDTolerance& tolerance, const std::string& where) {
  // The ASSERT and FAIL macros return from the enclosing function, which must therefore be void;
  // callers ask HasFatalFailure to learn that it stopped early.
  TBDBitmapData data, pic;
  ASSERT_TRUE(test::LoadPicture(data, buffer.width, buffer.height, buffer.pixels, bufferTransparent,
                                static_cast<uint8_t>(cases.Int(0, 255))));
  ASSERT_TRUE(test::LoadPicture(pic, picture.width, picture.height, picture.pixels,
                                pictureTransparent, static_cast<uint8_t>(cases.Int(0, 255))));
  // A lambda, so the long text is built only when a comparison fails.
  const auto context = [&] {
    return where + "\nbuffer " + Describe(buffer, bufferTransparent) + "\npicture " +
           Describe(picture, pictureTransparent) + "\ntolerance " + std::to_string(tolerance.Red) +
           "," + std::to_string(tolerance.Green) + "," + std::to_string(tolerance.Blue);
  };

  TPoint got;
  bool found = data.FindImage(pic, got.X, got.Y);
  TPoint want = reference::FindImage(data, pic);
  // Both the position and the return value are checked, so a miss must return false and also set
  // the coordinates to kNotFound.
  if (got != want || found != (want != kNotFound)) {
    FAIL() << "FindImage " << Show(got) << " want " << Show(want) << "\n" << context();
  }
  // A tolerance of 0 must give the exact search's answer, so this uses the exact result still in
  // want and has to run before want is overwritten.
  TPoint zero;
  found = data.FindImageTolerant(pic, {0, 0, 0}, zero.X, zero.Y);
  if (zero != want || found != (want != kNotFound)) {
    FAIL() << "FindImageTolerant 0 " << Show(zero) << " want " << Show(want) << "\n" << context();
  }
  found = data.FindImageTolerant(pic, tolerance, got.X, got.Y);
  want = reference::FindImage(data, pic, &tolerance);
  if (got != want || found != (want != kNotFound)) {
    FAIL() << "FindImageTolerant " << Show(got) << " want " << Show(want) << "\n" << context();
  }

  // Single positions, a step beyond the edges included.
  for (int i = 0; i < 4; ++i) {
    const int32_t x = cases.Int(-1, buffer.width + 1);
    const int32_t y = cases.Int(-1, buffer.height + 1);
    if (data.MatchAt(pic, x, y) != reference::MatchAt(data, pic, x, y)) {
      FAIL() << "MatchAt " << x << "," << y << "\n" << context();
    }
    if (data.MatchAtTolerant(pic, tolerance, x, y) !=
        reference::MatchAt(data, pic, x, y, &tolerance)) {
      FAIL() << "MatchAtTolerant " << x << "," << y << "\n" << context();
    }
  }

  // Colours taken from the buffer, moved a little, or anything (bits 24-31 too).
  for (int i = 0; i < 3; ++i) {
    uint32_t colour = cases.Colour();
    if (!buffer.pixels.empty() && cases.OneIn(2)) {
      colour = buffer.pixels[cases.Int(0, static_cast<int>(buffer.pixels.size()) - 1)];
      if (cases.OneIn(2)) colour = cases.Moved(colour, 6);
    }
    // A nonzero top byte separates the two colour searches: the exact one compares the whole
    // value, the tolerant one ignores those bits.
    if (cases.OneIn(6)) colour |= static_cast<uint32_t>(cases.Int(1, 255)) << 24;
    found = data.FindColor(colour, got.X, got.Y);
    want = reference::FindColor(data, colour);
    if (got != want || found != (want != kNotFound)) {
      FAIL() << "FindColor " << std::hex << colour << std::dec << " " << Show(got) << " want "
             << Show(want) << "\n"
             << context();
    }
    found = data.FindColorTolerant(colour, tolerance, got.X, got.Y);
    want = reference::FindColor(data, colour, &tolerance);
    if (got != want || found != (want != kNotFound)) {
      FAIL() << "FindColorTolerant " << std::hex << colour << std::dec << " " << Show(got)
             << " want " << Show(want) << "\n"
             << context();
    }
  }
}

Picture RandomPicture(Cases& cases, int32_t maxWidth, int32_t maxHeight) {
  Picture p;
  p.width = cases.Int(0, maxWidth);
  p.height = cases.Int(0, maxHeight);
  for (int32_t i = 0; i < p.width * p.height; ++i) p.pixels.push_back(cases.Colour());
  return p;
}

// A rectangle of the buffer; sometimes a few pixels moved or made transparent.
Picture CutFrom(Cases& cases, const Picture& buffer, int32_t& transparent) {
  Picture p;
  p.width = cases.Int(0, buffer.width);
  p.height = cases.Int(0, buffer.height);
  // The size is drawn first and limits the corner, so the cut stays inside the buffer: 4 columns
  // out of 9 leave 0 to 5 for left, and the last column is then at most 8.
  const int32_t left = cases.Int(0, buffer.width - p.width);
  const int32_t top = cases.Int(0, buffer.height - p.height);
  for (int32_t y = 0; y < p.height; ++y) {
    for (int32_t x = 0; x < p.width; ++x) {
      p.pixels.push_back(buffer.pixels[(top + y) * buffer.width + left + x]);
    }
  }
  transparent = cases.TransparentFor(p.pixels);
  if (!p.pixels.empty()) {
    for (int changes = cases.Int(0, 2); changes > 0; --changes) {
      uint32_t& pixel = p.pixels[cases.Int(0, static_cast<int>(p.pixels.size()) - 1)];
      // A colour such as 0x01ff00ff is cut to 0xff00ff here, which no longer equals the
      // transparent colour, so the pixel stays an ordinary one.
      if (transparent >= 0 && cases.OneIn(3)) {
        pixel = static_cast<uint32_t>(transparent) & 0xffffff;
      } else {
        pixel = cases.Moved(pixel, cases.OneIn(2) ? 3 : 40);
      }
    }
  }
  return p;
}

TEST(SearchesAgainstReference, SmallRandomBuffersAtEveryTolerance) {
  for (const uint32_t seed : {1u, 2u, 3u}) {
    Cases cases(seed);
    // Every tolerance level from -6 to 255, several times over.
    for (int round = 0; round < 30; ++round) {
      for (int32_t level = -6; level <= 255; ++level) {
        Picture buffer = RandomPicture(cases, 9, 7);
        const int32_t bufferTransparent = cases.TransparentFor(buffer.pixels);
        int32_t pictureTransparent = -1;
        Picture picture;
        switch (cases.Int(0, 3)) {
          case 0:
            picture = RandomPicture(cases, 3, 3);
            break;
          case 1:
            picture = RandomPicture(cases, 11, 9);
            break;  // often too large
          default:
            picture = CutFrom(cases, buffer, pictureTransparent);
            break;
        }
        // Random pictures get their transparent colour here. A cut that drew none draws once more,
        // so about a quarter of the cuts end up without one.
        if (pictureTransparent == -1) pictureTransparent = cases.TransparentFor(picture.pixels);
        const std::string where = "seed " + std::to_string(seed) + " round " +
                                  std::to_string(round) + " level " + std::to_string(level);
        Compare(cases, buffer, bufferTransparent, picture, pictureTransparent,
                cases.Tolerance(level), where);
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Larger buffers of repeating tiles, like a desktop's toolbars: pictures cut
// from them match partly in many places before they match whole.
TEST(SearchesAgainstReference, PicturesCutFromTiledScreens) {
  Cases cases(42);
  for (int round = 0; round < 150; ++round) {
    Picture buffer;
    buffer.width = cases.Int(20, 64);
    buffer.height = cases.Int(10, 40);
    const int tile = cases.Int(2, 5);
    std::vector<uint32_t> tiles;
    for (int i = 0; i < tile * tile; ++i) tiles.push_back(cases.Colour());
    for (int32_t y = 0; y < buffer.height; ++y) {
      for (int32_t x = 0; x < buffer.width; ++x) {
        // The tile repeats in both directions: with a tile of 3, pixel 7, 4 takes entry (4 % 3) *
        // 3 + 7 % 3 = 4.
        uint32_t v = tiles[(y % tile) * tile + x % tile];
        if (cases.OneIn(60)) v = cases.Moved(v, 8);  // small blemishes
        buffer.pixels.push_back(v);
      }
    }
    int32_t pictureTransparent = -1;
    Picture picture = CutFrom(cases, buffer, pictureTransparent);
    // Two thirds of the levels stay within 0 to 12, near the size of the blemishes, where a small
    // change in tolerance can decide a match.
    const int32_t level = cases.OneIn(3) ? cases.Int(-3, 255) : cases.Int(0, 12);
    Compare(cases, buffer, cases.OneIn(4) ? cases.TransparentFor(buffer.pixels) : -1, picture,
            pictureTransparent, cases.Tolerance(level), "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace brellix
