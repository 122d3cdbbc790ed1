#pragma once

// Screens and pictures built to be bad cases for a search that compares
// distinctive pixels before the plain order: near matches at almost every
// position that disagree only in the picture's bottom row (which the plain
// order compares first), at a pixel that moves from position to position so
// that no learned pixel keeps rejecting them; and screens where every
// position is a candidate for a search that trusts its sample: flat and
// near-flat screens against a tolerant picture whose own colour lies in
// another coarse level, screens whose sampled stretches or sampled pixels
// are not typical of them, grey noise within the tolerance of a flat
// picture. Sized by the caller: small for the tests, full HD for the bench.

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace brellix::test {

struct BadCase {
  std::string name;
  int32_t width = 0;  // the screen
  int32_t height = 0;
  std::vector<uint32_t> screen;  // top row first
  int32_t pictureWidth = 0;
  int32_t pictureHeight = 0;
  std::vector<uint32_t> picture;  // top row first; empty for a colour search
  uint32_t colour = 0;            // the colour searched when there is no picture
  int32_t tolerance = -1;         // -1: the exact search
};

inline BadCase Begin(const char* name, int32_t width, int32_t height) {
  BadCase c;
  c.name = name;
  c.width = width;
  c.height = height;
  return c;
}

inline uint32_t Grey(int v) {
  const auto c = static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  return c << 16 | c << 8 | c;
}

// Each channel drawn from [low, high].
inline uint32_t Noise(std::mt19937& random, int low, int high) {
  std::uniform_int_distribution<int> d(low, high);
  return static_cast<uint32_t>(d(random)) << 16 | static_cast<uint32_t>(d(random)) << 8 |
         static_cast<uint32_t>(d(random));
}

// Similar 88 (tolerance 30). A noise screen of channels in [100, 130] with
// every fourth pixel of each row (shifted from row to row) in [131, 160]; a
// flat 130 picture whose bottom row is 100. The picture's upper rows agree
// everywhere; its bottom row disagrees with the brighter pixels only, one of
// which lies within the first four pixels of any bottom row, at an offset
// that moves with the position.
inline BadCase NoiseWithMovingFailure(int32_t width, int32_t height, int32_t side) {
  BadCase c = Begin("noise, big picture, failing pixel moves, similar 88", width, height);
  std::mt19937 random(11);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      c.screen.push_back((x + 3 * y) % 4 == 0 ? Noise(random, 131, 160) : Noise(random, 100, 130));
    }
  }
  c.pictureWidth = side;
  c.pictureHeight = side;
  for (int32_t j = 0; j < side; ++j) {
    for (int32_t i = 0; i < side; ++i) c.picture.push_back(Grey(j == side - 1 ? 100 : 130));
  }
  c.tolerance = 30;
  return c;
}

// The same with the picture itself at the top left corner of the screen:
// the first position matches, and the near matches just below must not be
// paid for.
inline BadCase NoiseWithMatchAtTheCorner(int32_t width, int32_t height, int32_t side) {
  BadCase c = NoiseWithMovingFailure(width, height, side);
  c.name = "the same, with the picture at the top left corner";
  for (int32_t j = 0; j < side; ++j) {
    for (int32_t i = 0; i < side; ++i) {
      c.screen[static_cast<size_t>(j) * width + i] = c.picture[static_cast<size_t>(j) * side + i];
    }
  }
  return c;
}

// Similar 91 (tolerance 22). Every screen row is the same slow grey
// gradient. The picture's upper rows are a stretch of it; its bottom row the
// same stretch, each pixel moved by an amount within the tolerance, drawn at
// random, so that near the stretch's place each position fails at another
// pixel of the bottom row; its last two pixels moved by one more than the
// tolerance either way, so that no position matches.
inline BadCase GradientRows(int32_t width, int32_t height, int32_t side) {
  BadCase c = Begin("gradient rows, bottom row moved, similar 91", width, height);
  const auto level = [width](int32_t x) { return 40 + x * 170 / width; };
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) c.screen.push_back(Grey(level(x)));
  }
  std::mt19937 random(13);
  std::uniform_int_distribution<int> shift(-22, 22);
  const int32_t at = (width - side) / 2;
  c.pictureWidth = side;
  c.pictureHeight = side;
  for (int32_t j = 0; j < side; ++j) {
    for (int32_t i = 0; i < side; ++i) {
      int moved = 0;
      if (j == side - 1) moved = i == side - 1 ? 23 : i == side - 2 ? -23 : shift(random);
      c.picture.push_back(Grey(level(at + i) + moved));
    }
  }
  c.tolerance = 22;
  return c;
}

// Similar 99 (tolerance 2). A noise picture, and a screen tiled with copies
// of it, each with one bottom-row pixel moved by more than the tolerance at
// a place drawn at random; absent.
inline BadCase DenseNearCopies(int32_t width, int32_t height, int32_t side) {
  BadCase c = Begin("dense near-copies, similar 99", width, height);
  std::mt19937 random(17);
  c.pictureWidth = side;
  c.pictureHeight = side;
  for (int32_t k = 0; k < side * side; ++k) c.picture.push_back(Noise(random, 0, 255));
  c.screen.assign(static_cast<size_t>(width) * height, 0);
  std::uniform_int_distribution<int32_t> place(0, side - 1);
  for (int32_t top = 0; top + side <= height; top += side) {
    for (int32_t left = 0; left + side <= width; left += side) {
      const int32_t odd = place(random);
      for (int32_t j = 0; j < side; ++j) {
        for (int32_t i = 0; i < side; ++i) {
          uint32_t v = c.picture[static_cast<size_t>(j) * side + i];
          if (j == side - 1 && i == odd) v ^= 0x808080;
          c.screen[static_cast<size_t>(top + j) * width + left + i] = v;
        }
      }
    }
  }
  c.tolerance = 2;
  return c;
}

// Similar 69 (tolerance 79). A noise screen and a noise picture, each
// channel anywhere in [0, 255]: about a quarter of the pixels agree with any
// one picture pixel, so the anchor agrees at a quarter of the positions.
inline BadCase Similar69OnNoise(int32_t width, int32_t height, int32_t side) {
  BadCase c = Begin("noise picture on noise, similar 69", width, height);
  std::mt19937 random(19);
  for (int64_t k = 0; k < int64_t{width} * height; ++k) c.screen.push_back(Noise(random, 0, 255));
  c.pictureWidth = side;
  c.pictureHeight = side;
  for (int32_t k = 0; k < side * side; ++k) c.picture.push_back(Noise(random, 0, 255));
  c.tolerance = 79;
  return c;
}

// The exact search. Rows of flat A, and every `side`-th row flat B but for
// every fourth pixel (shifted from row to row), which is A; a picture of
// side - 1 rows of A over a row of B. Near matches at three of four
// positions of every B row, each failing within the first four pixels of
// its bottom row at an offset that moves.
inline BadCase ExactRowsWithMovingFailure(int32_t width, int32_t height, int32_t side) {
  BadCase c = Begin("exact, flat rows, failing pixel moves", width, height);
  const uint32_t a = 0xd4d0c8;
  const uint32_t b = 0x0a246a;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      c.screen.push_back(y % side == side - 1 && (x + y) % 4 != 0 ? b : a);
    }
  }
  c.pictureWidth = side;
  c.pictureHeight = side;
  for (int32_t j = 0; j < side; ++j) {
    for (int32_t i = 0; i < side; ++i) c.picture.push_back(j == side - 1 ? b : a);
  }
  return c;
}

// The colour search on noise, the colour only in the last pixel.
inline BadCase ColourAtTheLastPixel(int32_t width, int32_t height) {
  BadCase c = Begin("colour in the last pixel of noise, similar 95", width, height);
  std::mt19937 random(23);
  for (int64_t k = 0; k < int64_t{width} * height; ++k) c.screen.push_back(Noise(random, 40, 255));
  c.colour = 0x000000;
  c.screen.back() = 0x050505;
  c.tolerance = 12;
  return c;
}

// The colour search on noise, the colour in the first pixel and in no
// other: a search that reads the rows of a band from the lowest up reads them
// beyond the answer.
inline BadCase ColourAtTheFirstPixel(int32_t width, int32_t height) {
  BadCase c = ColourAtTheLastPixel(width, height);
  c.name = "colour in the first pixel of noise, similar 95";
  c.screen.back() = c.screen.front();
  c.screen.front() = 0x050505;
  return c;
}

// A flat picture whose bottom row's first pixel differs, the one a plain
// scan compares first: one comparison at each position of a screen that
// agrees with the rest of the picture.
inline void FlatPictureFailingFirst(BadCase& c, int32_t side, uint32_t flat, uint32_t odd) {
  c.pictureWidth = side;
  c.pictureHeight = side;
  c.picture.assign(static_cast<size_t>(side) * side, flat);
  c.picture[static_cast<size_t>(side - 1) * side] = odd;
}

// Similar 95 (tolerance 12) on a flat screen of grey 124, the picture grey
// 130 but for the first pixel of its bottom row: the picture agrees at every
// position but for that pixel. 124 and 130 lie on either side of a coarse
// level (128), so the slot of the picture's own pairs is one the screen
// never holds, while the slots its tolerance reaches hold every pair.
inline BadCase FlatScreenNeighbourLevel(int32_t width, int32_t height, int32_t side) {
  BadCase c = Begin("flat screen, picture across a level, similar 95", width, height);
  c.screen.assign(static_cast<size_t>(width) * height, Grey(124));
  FlatPictureFailingFirst(c, side, Grey(130), Grey(200));
  c.tolerance = 12;
  return c;
}

// The same on a near-flat screen: noise of channels in [120, 136], across
// the level at 128, against a flat 128 picture.
inline BadCase NearFlatScreen(int32_t width, int32_t height, int32_t side) {
  BadCase c = Begin("near-flat noise screen, flat picture, similar 95", width, height);
  std::mt19937 random(31);
  for (int64_t k = 0; k < int64_t{width} * height; ++k) c.screen.push_back(Noise(random, 120, 136));
  FlatPictureFailingFirst(c, side, Grey(128), Grey(200));
  c.tolerance = 12;
  return c;
}

// The exact search on a flat screen whose columns near each eighth of the
// width (where a sampled search counts its stretches of pairs) are noise:
// the counted pairs say the picture's flat colour is rare, and the rest of
// the screen holds nothing else. The picture is flat but for the first
// pixel of its bottom row.
inline BadCase SkewedSample(int32_t width, int32_t height, int32_t side) {
  BadCase c = Begin("exact, flat screen, noise where it is sampled", width, height);
  const uint32_t flat = 0xd4d0c8;
  std::mt19937 random(37);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const int32_t eighth = static_cast<int32_t>(int64_t{x} * 8 / width);
      const int32_t start = static_cast<int32_t>(int64_t{width} * eighth / 8) & ~1;
      c.screen.push_back(x - start < 40 ? Noise(random, 0, 255) : flat);
    }
  }
  FlatPictureFailingFirst(c, side, flat, 0x0a246a);
  return c;
}

// The exact search on a flat screen whose pixels where the whole-buffer
// search samples it (16 rows by 32 columns, spread evenly) are the
// picture's odd colour, as is one pixel in four of every row, at an offset
// that moves from row to row: the sample says the picture's flat colour is
// rare, yet the anchor agrees at nearly every position, and the plain order
// rejects each within its first few pixels, at a pixel that moves.
inline BadCase SkewedWholeBufferSample(int32_t width, int32_t height, int32_t side) {
  BadCase c = Begin("exact, flat screen, its sample the odd colour", width, height);
  const uint32_t flat = 0x3c78b4;
  const uint32_t odd = 0xb4783c;
  c.screen.assign(static_cast<size_t>(width) * height, flat);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = (3 * y) % 4; x < width; x += 4) c.screen[size_t(y) * width + x] = odd;
  }
  const int32_t rows = std::min(height, 16);
  const int32_t columns = std::min(width, 32);
  for (int32_t r = 0; r < rows; ++r) {
    const auto y = static_cast<int32_t>((2 * r + 1) * int64_t{height} / (2 * rows));
    for (int32_t k = 0; k < columns; ++k) {
      const auto x = static_cast<int32_t>((2 * k + 1) * int64_t{width} / (2 * columns));
      c.screen[size_t(y) * width + x] = odd;
    }
  }
  c.pictureWidth = side;
  c.pictureHeight = side;
  c.picture.assign(static_cast<size_t>(side) * side, flat);
  for (int32_t i = 0; i < side; i += 2) c.picture[static_cast<size_t>(side - 1) * side + i] = odd;
  return c;
}

// Similar 95 (tolerance 12): grey noise of channels in [122, 134], within
// the tolerance of a flat 128 picture, with one pixel in 64 at random far
// off it. Every position is a near match that the plain scan compares up
// to the first far pixel it meets, and no pixel of the picture is rarer
// than another.
inline BadCase GreyNoiseWithinTolerance(int32_t width, int32_t height, int32_t side) {
  BadCase c = Begin("grey noise within the tolerance, flat picture, similar 95", width, height);
  std::mt19937 random(41);
  std::uniform_int_distribution<int> far(0, 63);
  for (int64_t k = 0; k < int64_t{width} * height; ++k) {
    c.screen.push_back(far(random) == 0 ? Grey(200) : Noise(random, 122, 134));
  }
  c.pictureWidth = side;
  c.pictureHeight = side;
  c.picture.assign(static_cast<size_t>(side) * side, Grey(128));
  c.tolerance = 12;
  return c;
}

// Every case, at one size: the screen, and the side of the square pictures.
inline std::vector<BadCase> BadCases(int32_t width, int32_t height, int32_t side) {
  std::vector<BadCase> cases;
  cases.push_back(NoiseWithMovingFailure(width, height, side));
  cases.push_back(NoiseWithMatchAtTheCorner(width, height, side));
  cases.push_back(GradientRows(width, height, side));
  cases.push_back(DenseNearCopies(width, height, side));
  cases.push_back(Similar69OnNoise(width, height, side));
  cases.push_back(ExactRowsWithMovingFailure(width, height, side));
  cases.push_back(FlatScreenNeighbourLevel(width, height, side));
  cases.push_back(NearFlatScreen(width, height, side));
  cases.push_back(SkewedSample(width, height, side));
  cases.push_back(SkewedWholeBufferSample(width, height, side));
  cases.push_back(GreyNoiseWithinTolerance(width, height, side));
  cases.push_back(ColourAtTheLastPixel(width, height));
  cases.push_back(ColourAtTheFirstPixel(width, height));
  return cases;
}

}  // namespace brellix::test
