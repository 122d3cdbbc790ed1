// gnome-bench: on GNOME (mutter's screen-cast stream), the grab of the whole
// screen and the click tick's search of it, against the floor: a bare copy
// of the latest frame PipeWire delivered; and the tick of a kept finder on a
// still screen. scripts/bench.sh --gnome and scripts/bench-gnome.sh run it
// inside a headless GNOME session.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/uFunction.h"
#include "image/BitmapData.h"
#include "platform/gnome/CastScreen.h"
#include "platform/gnome/MutterSession.h"

namespace {

using brellix::platform::CastScreen;
using brellix::platform::MutterSession;

std::shared_ptr<MutterSession> g_session;
std::unique_ptr<CastScreen> g_screen;

void BM_BareFrameCopy(benchmark::State& state) {
  std::vector<uint8_t> copy;
  std::string problem;
  for (auto _ : state) {
    const bool read = g_screen->Frames().ReadLatest(
        2000,
        [&](const brellix::platform::ShmFrame& frame) {
          const size_t bytes = static_cast<size_t>(frame.Stride) * frame.Height;
          copy.resize(bytes);
          std::memcpy(copy.data(), frame.Data, bytes);
          return true;
        },
        problem);
    if (!read) state.SkipWithError(problem.c_str());
    benchmark::DoNotOptimize(copy.data());
  }
}

void BM_Grab(benchmark::State& state) {
  const int32_t width = g_screen->ScreenWidth();
  const int32_t height = g_screen->ScreenHeight();
  const int32_t lineBytes = (width * 3 + 3) / 4 * 4;
  std::vector<uint8_t> bits(static_cast<size_t>(lineBytes) * height);
  for (auto _ : state) {
    if (g_screen->Capture(0, 0, width, height, bits.data(), lineBytes) !=
        brellix::platform::CaptureResult::Ok) {
      state.SkipWithError(g_screen->Problem().c_str());
    }
    benchmark::DoNotOptimize(bits.data());
  }
}

// A picture that is not on the screen.
void MakeAbsentPicture(brellix::TBDBitmapData& picture) {
  picture.SetSize(32, 32);
  std::mt19937 random(17);
  for (int32_t y = 0; y < picture.Height(); ++y) {
    uint8_t* row = picture.Bits() + static_cast<size_t>(y) * picture.LineBytes();
    for (int32_t x = 0; x < picture.Width() * 3; ++x) row[x] = static_cast<uint8_t>(random());
  }
}

// The click tick: the whole screen searched for a picture that is not on it,
// by a finder of its own each time: a grab (the latest frame kept) and a
// search every time.
void BM_Tick(benchmark::State& state) {
  brellix::TBDBitmapData picture;
  MakeAbsentPicture(picture);
  brellix::TPoint point;
  for (auto _ : state) {
    brellix::FindPicturePoint(*g_screen, &picture, 0, 0, g_screen->ScreenWidth(),
                              g_screen->ScreenHeight(), 100, point);
    benchmark::DoNotOptimize(point);
  }
}

// The click tick of a running click run on a still screen: one finder kept
// from tick to tick, which grabs and searches only when frames arrived.
void BM_TickStillScreen(benchmark::State& state) {
  brellix::TBDBitmapData picture;
  MakeAbsentPicture(picture);
  brellix::TPointFinder finder;
  brellix::TPoint point;
  for (auto _ : state) {
    brellix::FindPicturePoint(finder, *g_screen, &picture, 0, 0, g_screen->ScreenWidth(),
                              g_screen->ScreenHeight(), 100, point);
    benchmark::DoNotOptimize(point);
  }
}

BENCHMARK(BM_BareFrameCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Grab)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Tick)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TickStillScreen)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  g_session = MutterSession::Start(error);
  if (g_session) g_screen = CastScreen::Create(g_session, error);
  if (!g_screen) {
    std::fprintf(stderr, "gnome-bench: %s\n", error.c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_screen.reset();
  g_session.reset();
  return 0;
}
