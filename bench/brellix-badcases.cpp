// brellix-badcases: the constructed bad cases of tests/support/BadCases.h at
// a screen size of choice, timed against the plain scan in the same run:
// FindImage or FindImageTolerant on the whole buffer, and FindImageInRows
// (the click tick's search) over rows filled on demand (3 bytes a pixel) and
// over rows kept as 32-bit pixels, as a display server keeps a grab. Each
// with its ratio to the plain scan. Processor time, the least of a few
// repetitions.
//
//   brellix-badcases [WIDTHxHEIGHT [SIDE [REPEAT [NAME]]]]   (default 1920x1080 200 3)
//
// NAME keeps the cases whose name holds it.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench/PlainScan.h"
#include "image/BitmapData.h"
#include "tests/support/BadCases.h"
#include "tests/support/BmpFixtures.h"

namespace {

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

template <typename F>
double Least(int repeat, const F& f) {
  double best = 1e300;
  for (int k = 0; k < repeat; ++k) {
    const double start = CpuMs();
    f();
    best = std::min(best, CpuMs() - start);
  }
  return best;
}

// Rows of a screen filled on demand from a copy, and, when `words`, kept as
// 32-bit pixels too, as the click tick's screen service keeps a grab.
class KeptRows : public brellix::TBDRowSupply {
 public:
  KeptRows(const brellix::TBDBitmapData& source, brellix::TBDBitmapData& target, bool words)
      : m_source(source), m_target(target) {
    target.SetSize(source.Width(), source.Height());
    if (!words) return;
    m_words.resize(4 * static_cast<size_t>(source.Width()) * source.Height());
    for (int32_t y = 0; y < source.Height(); ++y) {
      const uint8_t* from =
          source.Bits() + static_cast<int64_t>(source.Height() - 1 - y) * source.LineBytes();
      uint8_t* to = m_words.data() + 4 * static_cast<size_t>(y) * source.Width();
      for (int32_t x = 0; x < source.Width(); ++x) std::memcpy(to + 4 * x, from + 3 * x, 3);
    }
  }
  bool Need(int32_t First, int32_t Last, int32_t Left, int32_t Right) override {
    First = std::max(First, 0);
    Last = std::min(Last, m_source.Height() - 1);
    Left = std::max(Left, 0);
    Right = std::min(Right, m_source.Width());
    for (int32_t y = First; y <= Last && Left < Right; ++y) {
      const int64_t offset =
          static_cast<int64_t>(m_source.Height() - 1 - y) * m_source.LineBytes() + 3 * Left;
      std::memcpy(m_target.Bits() + offset, m_source.Bits() + offset,
                  3 * static_cast<size_t>(Right - Left));
    }
    return true;
  }
  const uint8_t* Row32(int32_t Row) override {
    if (m_words.empty() || Row < 0 || Row >= m_source.Height()) return nullptr;
    return m_words.data() + 4 * static_cast<size_t>(Row) * m_source.Width();
  }

 private:
  const brellix::TBDBitmapData& m_source;
  brellix::TBDBitmapData& m_target;
  std::vector<uint8_t> m_words;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace brellix;
  int width = 1920;
  int height = 1080;
  int side = 200;
  int repeat = 3;
  if (argc > 1 && std::sscanf(argv[1], "%dx%d", &width, &height) != 2) {
    std::fprintf(stderr, "usage: brellix-badcases [WIDTHxHEIGHT [SIDE [REPEAT [NAME]]]]\n");
    return 2;
  }
  if (argc > 2) side = std::stoi(argv[2]);
  if (argc > 3) repeat = std::stoi(argv[3]);
  const std::string only = argc > 4 ? argv[4] : "";
  std::printf("%dx%d, pictures %dx%d, least of %d\n", width, height, side, side, repeat);
  std::printf("%-50s %9s %9s %9s %9s %14s\n", "case (ms, and ÷ plain)", "plain", "search", "rows",
              "rows32", "answer");
  // The worst ratio of each path, over the cases where the plain scan takes
  // a millisecond or more (below that the set-up's small constant rules).
  struct Worst {
    double ratio = 0;
    std::string name;
  };
  Worst worst[3];
  for (const test::BadCase& c : test::BadCases(width, height, side)) {
    if (c.name.find(only) == std::string::npos) continue;
    TBDBitmapData screen;
    TBDBitmapData picture;
    if (!test::LoadPicture(screen, c.width, c.height, c.screen)) return 1;
    const bool colour = c.picture.empty();
    if (!colour && !test::LoadPicture(picture, c.pictureWidth, c.pictureHeight, c.picture)) {
      return 1;
    }
    const TBDTolerance t{c.tolerance, c.tolerance, c.tolerance};
    int32_t x = -1;
    int32_t y = -1;
    int32_t px = -1;
    int32_t py = -1;
    const double searchMs = Least(repeat, [&] {
      if (colour) {
        if (c.tolerance < 0)
          screen.FindColor(c.colour, x, y);
        else
          screen.FindColorTolerant(c.colour, t, x, y);
      } else if (c.tolerance < 0) {
        screen.FindImage(picture, x, y);
      } else {
        screen.FindImageTolerant(picture, t, x, y);
      }
    });
    const double plainMs = Least(repeat, [&] {
      if (colour) {
        px = py = -1;
        for (int32_t yy = 0; yy < screen.Height() && px < 0; ++yy) {
          for (int32_t xx = 0; xx < screen.Width(); ++xx) {
            if (ColorsMatch(screen.PixelAt(xx, yy), c.colour, t)) {
              px = xx;
              py = yy;
              break;
            }
          }
        }
      } else {
        bench::PlainScan::Find(screen, picture, c.tolerance < 0 ? nullptr : &t, px, py);
      }
    });
    // The click tick's search, on both row supplies.
    double rowsMs[2] = {0, 0};
    bool rowsSame = true;
    for (int words = 0; words < 2 && !colour; ++words) {
      TBDBitmapData searched;
      KeptRows rows(screen, searched, words != 0);
      int32_t rx = -1;
      int32_t ry = -1;
      rowsMs[words] = Least(repeat, [&] {
        searched.FindImageInRows(picture, c.tolerance < 0 ? nullptr : &t, rows, rx, ry);
      });
      rowsSame = rowsSame && rx == px && ry == py;
    }
    const auto ratio = [&](double ms) { return plainMs > 0 ? ms / plainMs : 0.0; };
    std::printf("%-50s %9.3f %9.3f %9.3f %9.3f %6d,%-6d%s\n", c.name.c_str(), plainMs, searchMs,
                rowsMs[0], rowsMs[1], x, y,
                x == px && y == py && rowsSame ? "" : "  DIFFERS FROM THE PLAIN SCAN");
    std::printf("%-50s %9s %8.2fx %8.2fx %8.2fx\n", "", "", ratio(searchMs), ratio(rowsMs[0]),
                ratio(rowsMs[1]));
    const double ms[3] = {searchMs, rowsMs[0], rowsMs[1]};
    for (int path = 0; path < (colour ? 1 : 3) && plainMs >= 1.0; ++path) {
      if (ratio(ms[path]) > worst[path].ratio) worst[path] = {ratio(ms[path]), c.name};
    }
  }
  std::printf("\nworst against the plain scan, cases whose plain scan takes 1 ms or more:\n");
  const char* const paths[3] = {"FindImage/FindImageTolerant/FindColor", "FindImageInRows, rows",
                                "FindImageInRows, rows32"};
  for (int path = 0; path < 3; ++path) {
    std::printf("  %-40s %6.2fx  %s\n", paths[path], worst[path].ratio, worst[path].name.c_str());
  }
  return 0;
}
