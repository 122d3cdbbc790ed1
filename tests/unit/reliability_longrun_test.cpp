// A long click run on the fake desktop: 20,000 click ticks that find the
// picture or not, with random intervals, stops and starts, must leave the
// heap as it was after the first quarter of the run.
//
// The executable counts the blocks and bytes of every allocation itself (the
// C allocation functions are replaced by counting ones that hand on to the C
// library's allocator), so that the comparison is of counts, not of timings.
// Under AddressSanitizer, which owns the allocator, the sanitizer's own count
// of allocated bytes serves instead.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QString>
#include <QTimer>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/ClickForm.h"
#include "engine/uBaseCtrl.h"
#include "engine/uFunction.h"
#include "image/BitmapData.h"
#include "image/Streams.h"
#include "platform/fake/FakePointer.h"
#include "platform/fake/FakeScreen.h"
#include "tests/support/BmpFixtures.h"

#if defined(__SANITIZE_ADDRESS__)
#define BRELLIX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRELLIX_ASAN 1
#endif
#endif

#ifdef BRELLIX_ASAN
// The sanitizer's count of bytes allocated and not yet freed.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#include <unistd.h>

namespace {

std::atomic<int64_t> g_liveBlocks{0};
std::atomic<int64_t> g_liveBytes{0};
std::atomic<int64_t> g_allocations{0};

void* Counted(void* p) noexcept {
  if (p != nullptr) {
    g_liveBlocks.fetch_add(1, std::memory_order_relaxed);
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    g_liveBytes.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  }
  return p;
}

void Uncounted(void* p) noexcept {
  if (p != nullptr) {
    g_liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    g_liveBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  }
}

}  // namespace

// The C library's allocator under its internal names; operator new and every
// library of the process reach it through the functions below.
extern "C" {
void* __libc_malloc(size_t size) noexcept;
void* __libc_calloc(size_t count, size_t size) noexcept;
void* __libc_realloc(void* p, size_t size) noexcept;
void* __libc_memalign(size_t alignment, size_t size) noexcept;
void __libc_free(void* p) noexcept;

void* malloc(size_t size) noexcept {
  return Counted(__libc_malloc(size));
}
void* calloc(size_t count, size_t size) noexcept {
  return Counted(__libc_calloc(count, size));
}
void* realloc(void* p, size_t size) noexcept {
  if (p == nullptr) return Counted(__libc_realloc(nullptr, size));
  const auto before = static_cast<int64_t>(malloc_usable_size(p));
  void* moved = __libc_realloc(p, size);
  if (moved == nullptr) {
    // A size of 0 frees the block; a failed resize keeps it as it was.
    if (size == 0) {
      g_liveBlocks.fetch_sub(1, std::memory_order_relaxed);
      g_liveBytes.fetch_sub(before, std::memory_order_relaxed);
    }
    return nullptr;
  }
  g_liveBytes.fetch_add(static_cast<int64_t>(malloc_usable_size(moved)) - before,
                        std::memory_order_relaxed);
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return moved;
}
void free(void* p) noexcept {
  Uncounted(p);
  __libc_free(p);
}
void* memalign(size_t alignment, size_t size) noexcept {
  return Counted(__libc_memalign(alignment, size));
}
void* aligned_alloc(size_t alignment, size_t size) noexcept {
  return Counted(__libc_memalign(alignment, size));
}
int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return 22;  // EINVAL
  void* p = Counted(__libc_memalign(alignment, size));
  if (p == nullptr) return 12;  // ENOMEM
  *out = p;
  return 0;
}
void* valloc(size_t size) noexcept {
  return Counted(__libc_memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size));
}
void* pvalloc(size_t size) noexcept {
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return Counted(__libc_memalign(page, (size + page - 1) / page * page));
}
}
#endif

namespace brellix {
namespace {

int64_t PeakResidentKiB() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// What the heap holds at one moment; -1 where the build cannot count it.
struct Snapshot {
  int64_t liveBlocks = -1;
  int64_t liveBytes = -1;
  int64_t allocations = -1;
  int64_t peakKiB = -1;
};

Snapshot Take() {
  Snapshot s;
#ifdef BRELLIX_ASAN
  s.liveBytes = static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  s.liveBlocks = g_liveBlocks.load();
  s.liveBytes = g_liveBytes.load();
  s.allocations = g_allocations.load();
#endif
  s.peakKiB = PeakResidentKiB();
  return s;
}

constexpr int32_t kScreenW = 96;
constexpr int32_t kScreenH = 64;
constexpr int32_t kPictureW = 5;
constexpr int32_t kPictureH = 4;
constexpr uint32_t kBackground = 0xc0c0c0;

uint32_t PicturePixel(int32_t x, int32_t y) {
  return 0x102030u + 0x040302u * static_cast<uint32_t>(y * kPictureW + x);
}

std::string PictureText() {
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < kPictureH; ++y) {
    for (int32_t x = 0; x < kPictureW; ++x) pixels.push_back(PicturePixel(x, y));
  }
  TMemoryStream stream(test::BmpOf(kPictureW, kPictureH, pixels));
  return StreamToBase64(stream);
}

// The main window as the controller sees it: its stop routine stops the run,
// and it keeps only what the test looks at, so that it holds no more memory
// at the end than at the start.
class CountingForm : public IClickForm {
 public:
  void SetCaption(const QString& caption) override { lastCaption = caption; }
  void btnStopClick(QObject*) override {
    ++stops;
    if (ctrl != nullptr) ctrl->Stop();
  }

  TBaseCtrl* ctrl = nullptr;
  QString lastCaption;
  int stops = 0;
};

struct Rect {
  int32_t left, top, right, bottom;
  bool Holds(int32_t x, int32_t y, int32_t w, int32_t h) const {
    return x >= left && y >= top && x + w <= right && y + h <= bottom;
  }
};

TEST(LongClickRun, TwentyThousandClickTicksKeepTheHeapFlat) {
  constexpr int kTicks = 20000;
  constexpr int kQuarter = kTicks / 4;

  std::mt19937 random(20240611);
  const auto below = [&random](int32_t bound) {
    return std::uniform_int_distribution<int32_t>(0, bound - 1)(random);
  };

  platform::FakeScreen screen(kScreenW, kScreenH, kBackground);
  platform::FakePointer pointer;
  CountingForm form;
  TBaseCtrl ctrl(screen, pointer);
  form.ctrl = &ctrl;
  ctrl.SetPump([] {});
  ctrl.SetSleep([](int32_t) {});
  ctrl.SetRandom([&below](int32_t bound) { return below(bound); });
  ctrl.PositionKind = 3;
  ctrl.PictureText = PictureText();

  Rect area{0, 0, kScreenW, kScreenH};
  bool painted = false;
  int32_t paintX = 0;
  int32_t paintY = 0;
  const auto paint = [&](bool show) {
    if (painted) screen.FillRect(paintX, paintY, kPictureW, kPictureH, kBackground);
    painted = show;
    if (!show) return;
    paintX = below(kScreenW - kPictureW + 1);
    paintY = below(kScreenH - kPictureH + 1);
    for (int32_t y = 0; y < kPictureH; ++y) {
      for (int32_t x = 0; x < kPictureW; ++x) {
        screen.SetPixel(paintX + x, paintY + y, PicturePixel(x, y));
      }
    }
  };

  // A new run with new settings: a scope or the whole screen, an exact or a
  // tolerant search, a fixed or a random interval, a repeat count or none,
  // any button and action; the wait phase lasts one to three ticks.
  int runs = 0;
  const auto startRun = [&] {
    ++runs;
    ctrl.PartScreen = below(2) == 1;
    if (ctrl.PartScreen) {
      const int32_t left = below(kScreenW / 2);
      const int32_t top = below(kScreenH / 2);
      area = {left, top, left + kPictureW + below(kScreenW - left - kPictureW + 1),
              top + kPictureH + below(kScreenH - top - kPictureH + 1)};
      ctrl.ScopeLeft = area.left;
      ctrl.ScopeTop = area.top;
      ctrl.ScopeRight = area.right;
      ctrl.ScopeBottom = area.bottom;
    } else {
      area = {0, 0, kScreenW, kScreenH};
    }
    ctrl.PictureSimilar = std::vector<int32_t>{100, 95, 90}[below(3)];
    ctrl.IntervalMode = static_cast<uint8_t>(below(2));
    ctrl.IntervalMs = 1 + below(2000);
    ctrl.RandomMinMs = 1 + below(500);
    ctrl.RandomMaxMs = ctrl.RandomMinMs + below(5000);
    ctrl.StopMode = static_cast<uint8_t>(below(2));
    ctrl.RepeatTimes = 1 + below(200);
    ctrl.MouseButton = static_cast<uint8_t>(below(3));
    ctrl.MouseAction = static_cast<uint8_t>(below(4));
    ctrl.ReturnMode = static_cast<uint8_t>(below(3));
    ctrl.StartMode = 2;
    ctrl.StartTicks = 1 + below(3);
    ctrl.Start(&form);
    for (int32_t tick = 0; tick < ctrl.StartTicks; ++tick) ctrl.WaitTimer();
    ASSERT_TRUE(ctrl.Running());
  };

  startRun();
  std::vector<Snapshot> quarters;
  int found = 0;
  for (int tick = 1; tick <= kTicks; ++tick) {
    if (below(3) == 0) paint(below(2) == 1);
    const bool expectFound = painted && area.Holds(paintX, paintY, kPictureW, kPictureH);
    const int32_t countBefore = ctrl.Count();
    const int stopsBefore = form.stops;

    ctrl.ClickTimer();

    if (expectFound) {
      ++found;
      ASSERT_EQ(ctrl.Count(), countBefore + 1) << "tick " << tick;
      const std::string at =
          std::to_string(paintX + kPictureW / 2) + "," + std::to_string(paintY + kPictureH / 2);
      ASSERT_FALSE(pointer.Events().empty()) << "tick " << tick;
      ASSERT_EQ(pointer.Events().front(), "move " + at) << "tick " << tick;
      ASSERT_EQ(form.lastCaption, "Brellix 2.2   times:" + QString::number(ctrl.Count()));
      if (ctrl.IntervalMode == 1 && ctrl.Running()) {
        ASSERT_GE(ctrl.Timer()->interval(), ctrl.RandomMinMs);
        ASSERT_LE(ctrl.Timer()->interval(), ctrl.RandomMaxMs);
      }
    } else {
      ASSERT_EQ(ctrl.Count(), countBefore) << "tick " << tick;
      ASSERT_TRUE(pointer.Events().empty()) << "tick " << tick;
    }
    pointer.ClearEvents();

    // A run that reached its repeat count has stopped itself; others are
    // stopped now and then by command. Either way a new run starts.
    if (form.stops != stopsBefore) {
      ASSERT_FALSE(ctrl.Running());
      startRun();
    } else if (below(250) == 0) {
      ctrl.Stop();
      ASSERT_FALSE(ctrl.Running());
      startRun();
    }

    if (tick % kQuarter == 0) quarters.push_back(Take());
  }

  ASSERT_EQ(quarters.size(), 4u);
  const Snapshot& first = quarters.front();
  const Snapshot& last = quarters.back();
  const auto pair = [](int64_t a, int64_t b) {
    return std::to_string(a) + " " + std::to_string(b);
  };
  RecordProperty("runs", runs);
  RecordProperty("found", found);
  RecordProperty("allocations_first_last_quarter",
                 pair(quarters[0].allocations, quarters[3].allocations - quarters[2].allocations));
  RecordProperty("live_blocks_first_last", pair(first.liveBlocks, last.liveBlocks));
  RecordProperty("live_bytes_first_last", pair(first.liveBytes, last.liveBytes));
  RecordProperty("peak_rss_kib_first_last", pair(first.peakKiB, last.peakKiB));

  // Both outcomes and many runs were exercised.
  EXPECT_GT(found, kTicks / 10);
  EXPECT_LT(found, kTicks * 9 / 10);
  EXPECT_GT(runs, 50);
  // What lives after the last quarter is what lived after the first: a leak
  // of one object in a hundred ticks would add 50 blocks, one pixel buffer
  // per tick megabytes. A little slack covers containers that reach their
  // largest size only late in the run.
  EXPECT_LE(last.liveBytes - first.liveBytes, 16 * 1024);
#ifndef BRELLIX_ASAN
  EXPECT_LE(last.liveBlocks - first.liveBlocks, 16);
  // Every tick allocates: the counting really saw the run.
  EXPECT_GT(last.allocations - first.allocations, 3 * kQuarter);
#endif
}

}  // namespace
}  // namespace brellix
