// brellix-badcases: the constructed bad cases of tests/support/BadCases.h at
// a screen size of choice, timed against the plain scan in the same run.
// Processor time, the least of a few repetitions.
//
//   brellix-badcases [WIDTHxHEIGHT [SIDE [REPEAT [NAME]]]]   (default 1920x1080 200 3)
//
// NAME keeps the cases whose name holds it.

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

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
  std::printf("%-55s %12s %12s %14s\n", "case", "search ms", "plain ms", "answer");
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
    std::printf("%-55s %12.3f %12.3f %6d,%-6d%s\n", c.name.c_str(), searchMs, plainMs, x, y,
                x == px && y == py ? "" : "  DIFFERS FROM THE PLAIN SCAN");
  }
  return 0;
}
