// kde-bench: the KDE screen's click tick against its floor, a bare copy of
// the newest screen-cast picture PipeWire delivered (as gnome-bench measures
// GNOME's). The cast is read from a PipeWire stream of the bench's own at
// each size, which sends a picture only when told, as KWin does when
// something was drawn: a tick after a new picture copies it and searches,
// a tick on a still screen does neither. Last, the tick of the screen that
// KWin itself serves this program (its screen cast, or the screenshots that
// take over where the cast is refused or draws nothing). Runs inside
// scripts/kdesession.sh (scripts/bench.sh --kde), whose PipeWire links the
// streams.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/uFunction.h"
#include "image/BitmapData.h"
#include "platform/kde/KWinCastScreen.h"
#include "platform/kde/KWinScreenChoice.h"
#include "tests/kde/PipeWireSource.h"

namespace {

using brellix::platform::KWinCastScreen;

// A stream of the given size, its reader, and two different screens of grey
// noise to send in turn.
struct Cast {
  std::unique_ptr<brellix::test::PipeWireSource> Source;
  std::unique_ptr<KWinCastScreen> Screen;
  std::vector<uint32_t> Pictures[2];
  int Next = 0;
  int32_t Width = 0;

  bool Send() {
    const std::vector<uint32_t>& picture = Pictures[Next];
    Next ^= 1;
    const uint64_t stamp = Screen ? Screen->DamageStamp() : 0;
    if (!Source->Send([&](int32_t x, int32_t y) { return picture[size_t(y) * Width + x]; })) {
      return false;
    }
    if (!Screen) return true;
    for (int i = 0; i < 5000 && Screen->UnchangedSince(stamp, 0, 0, Width, 1); ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return !Screen->UnchangedSince(stamp, 0, 0, Width, 1);
  }
};

std::map<std::pair<int32_t, int32_t>, std::unique_ptr<Cast>> g_casts;

Cast* CastOf(benchmark::State& state) {
  const auto size =
      std::make_pair(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  auto& cast = g_casts[size];
  if (cast) return cast.get();
  auto made = std::make_unique<Cast>();
  made->Width = size.first;
  std::mt19937 random(23);
  for (auto& picture : made->Pictures) {
    picture.resize(static_cast<size_t>(size.first) * size.second);
    for (uint32_t& pixel : picture) pixel = (random() & 0x3f) * 0x010101u + 0x404040u;
  }
  std::string error;
  made->Source = brellix::test::PipeWireSource::Start(size.first, size.second, error);
  if (made->Source) {
    brellix::platform::KWinOutput output;
    output.Width = size.first;
    output.Height = size.second;
    std::thread sender([&] { made->Send(); });
    made->Screen = KWinCastScreen::ReadNode(output, made->Source->NodeId(), error);
    sender.join();
  }
  if (!made->Screen) {
    state.SkipWithError(error.c_str());
    return nullptr;
  }
  cast = std::move(made);
  return cast.get();
}

// A 32x32 picture of colours the screens never show: the tick's search
// finds nothing and looks everywhere.
const brellix::TBDBitmapData& Absent() {
  static const brellix::TBDBitmapData* picture = [] {
    auto* made = new brellix::TBDBitmapData();
    made->SetSize(32, 32);
    std::mt19937 random(17);
    for (int32_t y = 0; y < made->Height(); ++y) {
      uint8_t* row = made->Bits() + static_cast<size_t>(y) * made->LineBytes();
      for (int32_t x = 0; x < made->Width() * 3; ++x) {
        row[x] = static_cast<uint8_t>(random() | 0x80);
      }
    }
    return made;
  }();
  return *picture;
}

void BM_BareFrameCopy(benchmark::State& state) {
  Cast* cast = CastOf(state);
  if (cast == nullptr) return;
  std::vector<uint8_t> copy;
  std::string problem;
  for (auto _ : state) {
    const bool read = cast->Screen->Frames().ReadLatest(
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

// The click tick right after the screen changed: the new picture is copied
// and searched. Sending it is not timed.
void BM_TickNewPicture(benchmark::State& state) {
  Cast* cast = CastOf(state);
  if (cast == nullptr) return;
  brellix::TPointFinder finder;
  brellix::TPoint point;
  for (auto _ : state) {
    state.PauseTiming();
    if (!cast->Send()) state.SkipWithError("the picture did not arrive");
    state.ResumeTiming();
    brellix::FindPicturePoint(finder, *cast->Screen, &Absent(), 0, 0, state.range(0),
                              state.range(1), 100, point);
    benchmark::DoNotOptimize(point);
  }
}

// The click tick on a still screen: no picture since the last tick.
void BM_TickStill(benchmark::State& state) {
  Cast* cast = CastOf(state);
  if (cast == nullptr) return;
  brellix::TPointFinder finder;
  brellix::TPoint point;
  brellix::FindPicturePoint(finder, *cast->Screen, &Absent(), 0, 0, state.range(0), state.range(1),
                            100, point);
  for (auto _ : state) {
    brellix::FindPicturePoint(finder, *cast->Screen, &Absent(), 0, 0, state.range(0),
                              state.range(1), 100, point);
    benchmark::DoNotOptimize(point);
  }
}

// The tick of the screen KWin serves this program, grabbing afresh each time.
void BM_KWinScreenTick(benchmark::State& state) {
  static std::string notice;
  static std::string error;
  static std::unique_ptr<brellix::platform::IScreenCapture> screen =
      brellix::platform::CreateKWinScreen(error, notice);
  if (!screen) {
    state.SkipWithError(error.c_str());
    return;
  }
  state.SetLabel(notice.empty() ? "screen cast" : "screenshots");
  brellix::TPoint point;
  for (auto _ : state) {
    brellix::FindPicturePoint(*screen, &Absent(), 0, 0, screen->ScreenWidth(),
                              screen->ScreenHeight(), 100, point);
    benchmark::DoNotOptimize(point);
  }
}

void Sizes(benchmark::internal::Benchmark* bench) {
  bench->Args({1920, 1080})->Args({3840, 2160});
}

BENCHMARK(BM_BareFrameCopy)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TickNewPicture)
    ->Apply(Sizes)
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_TickStill)->Apply(Sizes)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_KWinScreenTick)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
