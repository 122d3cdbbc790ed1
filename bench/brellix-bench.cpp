// brellix-bench: the speed of the searches on a screenshot, and of the grab
// and the whole click tick on the live X display, with a table of the
// figures against the memory floor and the plain scan of the same run.
//
// usage: brellix-bench --shot=FILE.bmp [--x11] [--save=DIR] [--plain-bad]
//                      [Google Benchmark flags]

#include <benchmark/benchmark.h>

#include <cstdio>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchData.h"
#include "bench/BenchTable.h"
#include "bench/PlainScan.h"
#include "bench/TickBench.h"
#include "image/BitmapData.h"

namespace brellix::bench {
namespace {

// Side in pixels of the picture cut from the screenshot. The white and checkerboard pictures use
// the other side, 64, which is also written out in the labels and names of the bad cases in
// Prepare, so a change there has to be made in both places.
constexpr int32_t kPictureSide = 32;
constexpr int32_t kWhiteSide = 64;

// An empty shot skips the search benchmarks, an empty save writes no pictures, and plainBad adds
// the plain scan of the bad cases.
struct Options {
  std::string shot;
  std::string save;
  bool x11 = false;
  bool plainBad = false;
};

// Everything the search benchmarks read; it lives until the program ends.
struct SearchData {
  // The registered benchmarks hold references into this struct and read it when they run, long
  // after Prepare has returned, so it must neither move nor die before the run is over.
  TBDBitmapData screen;
  TBDBitmapData picture;
  TBDBitmapData absent;
  TBDBitmapData white;
  TBDBitmapData whitePicture;
  TBDBitmapData checker;
  TBDBitmapData checkerPicture;
  int32_t pictureX = -1;
  int32_t pictureY = -1;
};

// The time to read every byte of the screenshot once: a sum of 8-byte words.
uint64_t SumWords(const TBDBitmapData& data) {
  const uint8_t* p = data.Bits();
  // Rounded down to whole words: of 1001 bytes, 125 words are summed and the last byte stays
  // unread, which does not matter for a timing.
  const size_t words = static_cast<size_t>(data.DataSize()) / 8;
  uint64_t sum = 0;
  for (size_t i = 0; i < words; ++i) {
    uint64_t word = 0;
    // memcpy reads the word without asking for an aligned address or breaking the aliasing rules;
    // the sum may wrap, as unsigned arithmetic allows.
    std::memcpy(&word, p + 8 * i, 8);
    sum += word;
  }
  return sum;
}

// The same read with the widest vectors the processor has: the bandwidth
// bound of any pass over the bytes.
#if defined(__x86_64__)
__attribute__((target("avx2"))) uint64_t OrVectorsAvx2(const TBDBitmapData& data) {
  const uint8_t* p = data.Bits();
  // Whole 128-byte blocks, four 32-byte vectors each; a tail of up to 127 bytes is left out.
  const size_t blocks = static_cast<size_t>(data.DataSize()) / 128;
  // Four separate accumulators let the loads of a block proceed side by side; with one register,
  // each OR would have to wait for the one before it.
  __m256i a = _mm256_setzero_si256();
  __m256i b = _mm256_setzero_si256();
  __m256i c = _mm256_setzero_si256();
  __m256i d = _mm256_setzero_si256();
  for (size_t i = 0; i < blocks; ++i, p += 128) {
    a = _mm256_or_si256(a, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    b = _mm256_or_si256(b, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)));
    c = _mm256_or_si256(c, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 64)));
    d = _mm256_or_si256(d, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 96)));
  }
  // All four accumulators flow into the returned value, so the compiler cannot drop any of the
  // loads as unused.
  const __m256i all = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
  return static_cast<uint64_t>(_mm256_extract_epi64(all, 0) | _mm256_extract_epi64(all, 1) |
                               _mm256_extract_epi64(all, 2) | _mm256_extract_epi64(all, 3));
}
#endif

uint64_t OrVectors(const TBDBitmapData& data) {
#if defined(__x86_64__)
  // Asked at run time, because the AVX2 function is compiled for that instruction set whatever the
  // rest of the program is built for, and would crash on a processor without it. Elsewhere the
  // floor is the 8-byte sum.
  if (__builtin_cpu_supports("avx2")) return OrVectorsAvx2(data);
#endif
  return SumWords(data);
}

// Only registers the body; it runs later, in RunSpecifiedBenchmarks. The table rows refer to a
// benchmark by this name, so both must be built from the same string. The returned pointer lets
// the caller add further settings.
benchmark::internal::Benchmark* Register(const std::string& name, auto&& body) {
  return benchmark::RegisterBenchmark(name.c_str(), std::forward<decltype(body)>(body))
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->ComputeStatistics("min", LeastOf);
}

void RegisterSearch(const std::string& name, const TBDBitmapData& screen,
                    const TBDBitmapData& picture, int32_t similar, bool plain, bool once) {
  // Turns a similarity percentage into a distance per colour channel, multiplying before the
  // integer division: 100 gives 0, 95 gives 5 * 255 / 100 = 12, and 90 gives 25.
  const TBDTolerance tolerance{(100 - similar) * 255 / 100, (100 - similar) * 255 / 100,
                               (100 - similar) * 255 / 100};
  // Screen and picture are captured by reference, so they must outlive the run; the tolerance is a
  // local and is copied.
  auto* b = Register(name, [&screen, &picture, similar, tolerance, plain](benchmark::State& state) {
    int32_t x = -1;
    int32_t y = -1;
    bool found = false;
    for (auto _ : state) {
      if (plain) {
        // A similarity of 100 means an exact search: the plain scan gets a null tolerance, the
        // fast path calls FindImage.
        found = PlainScan::Find(screen, picture, similar == 100 ? nullptr : &tolerance, x, y);
      } else {
        found = similar == 100 ? screen.FindImage(picture, x, y)
                               : screen.FindImageTolerant(picture, tolerance, x, y);
      }
      benchmark::DoNotOptimize(found);
    }
    // Set after the timed loop, so building the string costs the measurement nothing. It shows the
    // last iteration's answer, which lets the fast and the plain run be compared.
    state.SetLabel(found ? "found at " + std::to_string(x) + "," + std::to_string(y) : "not found");
  });
  // A single run for the slow plain scans, whatever repetition count the command line asks for.
  if (once) b->Iterations(1)->Repetitions(1);
}

bool Prepare(const Options& options, SearchData& data, std::string& prefix,
             std::vector<Row>& rows) {
  std::string error;
  if (!LoadBmp(options.shot, data.screen, error)) {
    std::fprintf(stderr, "brellix-bench: %s\n", error.c_str());
    return false;
  }
  const int32_t width = data.screen.Width();
  const int32_t height = data.screen.Height();
  if (!TypicalPicture(data.screen, kPictureSide, data.picture, data.pictureX, data.pictureY)) {
    std::fprintf(stderr, "brellix-bench: no distinctive %dx%d picture near the bottom right\n",
                 kPictureSide, kPictureSide);
    return false;
  }
  AlteredCopy(data.picture, data.absent);
  Fill(data.white, width, height, 0xffffff);
  // The plain scan compares the picture's top row last, right pixel last.
  Fill(data.whitePicture, kWhiteSide, kWhiteSide, 0xffffff);
  // The odd pixel at (63, 0) is thus compared last: on the white screen a position matches 4095 of
  // 4096 pixels before it fails. The grey is 128 away from white, well beyond the 25 allowed at
  // similarity 90, so the picture stays absent there too.
  SetPixel(data.whitePicture, kWhiteSide - 1, 0, 0x7f7f7f);
  // A black and white checkerboard, and a picture cut from it with its last
  // compared pixel turned from white to black: every other position is a
  // near match, and the odd pixel's colour is everywhere.
  data.checker.SetSize(width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) SetPixel(data.checker, x, y, (x + y) % 2 ? 0xffffff : 0);
  }
  Cut(data.checker, 0, 0, kWhiteSide, kWhiteSide, data.checkerPicture);
  // At (63, 0) the sum 63 is odd, so the cut pixel was white. Positions with an even x + y agree
  // with the picture everywhere but here.
  SetPixel(data.checkerPicture, kWhiteSide - 1, 0, 0x000000);
  if (!options.save.empty()) {
    SaveBmp(options.save + "/picture.bmp", data.picture);
    SaveBmp(options.save + "/absent.bmp", data.absent);
  }
  std::printf("screenshot %dx%d, picture %dx%d cut at %d,%d\n", width, height, kPictureSide,
              kPictureSide, data.pictureX, data.pictureY);

  prefix = std::to_string(width) + "x" + std::to_string(height) + "/";
  const std::string floor = prefix + "floor-vector";
  const std::string sum8 = prefix + "read-sum8";
  Register(floor, [&data](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(OrVectors(data.screen));
  });
  Register(sum8, [&data](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(SumWords(data.screen));
  });
  rows.push_back({"memory floor: one read, widest vectors", floor, "", 0, "", ""});
  // A goal of 1e9 with the text "-" stands for no goal; the row is there for comparison.
  rows.push_back({"one read as a sum of 8-byte words", sum8, floor, 1e9, "-", ""});

  struct Case {
    const char* label;
    const char* name;
    const TBDBitmapData* picture;
    int32_t similar;
    double goal;
    const char* goalText;
  };
  const Case cases[] = {
      {"exact, present", "exact-present", &data.picture, 100, 2, "<= 2x"},
      {"exact, absent", "exact-absent", &data.absent, 100, 2, "<= 2x"},
      {"similar 95, present", "similar95-present", &data.picture, 95, 4, "<= 4x"},
      {"similar 95, absent", "similar95-absent", &data.absent, 95, 4, "<= 4x"},
      {"similar 90, present", "similar90-present", &data.picture, 90, 4, "<= 4x"},
      {"similar 90, absent", "similar90-absent", &data.absent, 90, 4, "<= 4x"},
  };
  for (const Case& c : cases) {
    // Each case is registered twice, fast and under "plain/", and the row ties the two together by
    // name.
    RegisterSearch(prefix + c.name, data.screen, *c.picture, c.similar, false, false);
    RegisterSearch(prefix + "plain/" + c.name, data.screen, *c.picture, c.similar, true, false);
    rows.push_back(
        {c.label, prefix + c.name, floor, c.goal, c.goalText, prefix + "plain/" + c.name});
  }
  // The bad cases are measured against the ordinary exact, absent search instead of the memory
  // floor.
  const std::string exact = prefix + "exact-absent";
  struct BadCase {
    const char* label;
    const char* name;
    const TBDBitmapData* screen;
    const TBDBitmapData* picture;
    bool hasGoal;
  };
  // The white screen is the plain scan's worst case, which has a goal. The
  // checkerboard, where near matches fill half the positions and the anchor
  // must be paired with a second pixel, is shown for comparison.
  const BadCase badCases[] = {
      {"white screen, 64x64 odd pixel", "white64", &data.white, &data.whitePicture, true},
      {"checkerboard, 64x64, one pixel flipped", "checker64", &data.checker, &data.checkerPicture,
       false},
  };
  for (const BadCase& c : badCases) {
    for (const int32_t similar : {100, 90}) {
      const std::string name = std::string(c.name) + "-" + (similar == 100 ? "exact" : "similar90");
      RegisterSearch(prefix + name, *c.screen, *c.picture, similar, false, false);
      if (options.plainBad) {
        RegisterSearch(prefix + "plain/" + name, *c.screen, *c.picture, similar, true, true);
      }
      rows.push_back({std::string(c.label) + (similar == 100 ? ", exact" : ", similar 90"),
                      prefix + name, exact, c.hasGoal ? 3 : 1e9, c.hasGoal ? "< 3x" : "-",
                      prefix + "plain/" + name});
    }
  }
  Register(prefix + "findcolor-absent", [&data](benchmark::State& state) {
    int32_t x = -1;
    int32_t y = -1;
    // No screen of real programs holds this colour.
    for (auto _ : state) benchmark::DoNotOptimize(data.screen.FindColor(0x123457, x, y));
  });
  rows.push_back({"colour search, absent", prefix + "findcolor-absent", floor, 1e9, "-", ""});
  return true;
}

}  // namespace
}  // namespace brellix::bench

int main(int argc, char** argv) {
  using namespace brellix::bench;
  Options options;
  // Arguments not recognised here are collected for Google Benchmark, behind the program name it
  // expects first.
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--shot=", 0) == 0) {
      options.shot = arg.substr(7);
    } else if (arg.rfind("--save=", 0) == 0) {
      options.save = arg.substr(7);
    } else if (arg == "--x11") {
      options.x11 = true;
    } else if (arg == "--plain-bad") {
      options.plainBad = true;
    } else {
      rest.push_back(argv[i]);
    }
  }
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());

  // Declared ahead of the run and in main's scope, since the registered benchmarks refer to it.
  SearchData data;
  std::string prefix;
  std::vector<Row> searchRows;
  // Without a screenshot searchRows stays empty and its table is left out, so --x11 works alone.
  if (!options.shot.empty() && !Prepare(options, data, prefix, searchRows)) return 2;
  std::vector<Row> tickRows;
  std::unique_ptr<TickBench> tick;
  if (options.x11) {
    std::string error;
    tick = TickBench::Create(error);
    if (!tick) {
      std::fprintf(stderr, "brellix-bench: %s\n", error.c_str());
      return 2;
    }
    tick->Register(tickRows);
  }

  TableReporter reporter;
  // Everything must be registered by now; the tables come afterwards because they take their
  // figures from the reporter.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (!searchRows.empty()) {
    PrintTable(reporter,
               "Searches on a " + prefix.substr(0, prefix.size() - 1) +
                   " screenshot (ms of processor time, least of the repetitions)",
               searchRows, true);
  }
  if (!tickRows.empty()) {
    PrintTable(reporter, tick->Title() + " (ms on the wall clock: the X server works too)",
               tickRows, false);
  }
  benchmark::Shutdown();
  return 0;
}
