// The damage log the Wayland, GNOME and Win32 screens answer damage
// questions from, and the guard's stop of every reader without a Writing
// (a stream taking its buffers back on a thread of its own).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/DamageLog.h"
#include "platform/KeptGrabGuard.h"

namespace brellix::platform {
namespace {

struct Area {
  int64_t x, y, width, height;
};

TEST(DamageLog, AChangeCountsWhereItTouchesTheAreaOnly) {
  DamageLog log;
  const uint64_t before = log.Stamp();
  ASSERT_NE(before, 0u);
  log.Add({{100, 50, 20, 10}});
  const struct {
    const char* name;
    Area area;
    bool unchanged;
  } cases[] = {
      {"the change itself", {100, 50, 20, 10}, false}, {"its last pixel", {119, 59, 1, 1}, false},
      {"an area around it", {0, 0, 400, 300}, false},  {"just right of it", {120, 50, 5, 10}, true},
      {"just below it", {100, 60, 20, 5}, true},       {"just left of it", {90, 50, 10, 10}, true},
      {"just above it", {100, 40, 20, 10}, true},      {"elsewhere", {300, 200, 50, 50}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(log.UnchangedSince(before, c.area.x, c.area.y, c.area.width, c.area.height),
              c.unchanged)
        << c.name;
  }
  // A stamp taken after the change vouches for everything again.
  const uint64_t after = log.Stamp();
  EXPECT_TRUE(log.UnchangedSince(after, 100, 50, 20, 10));
  // An empty list changes nothing.
  log.Add({});
  log.Add({{5, 5, 0, 7}});
  EXPECT_EQ(log.Stamp(), after);
}

TEST(DamageLog, DoubtsAndStampsWithoutAnswerAreChanges) {
  DamageLog log;
  const uint64_t first = log.Stamp();
  log.AddEverything();
  EXPECT_FALSE(log.UnchangedSince(first, 1000, 1000, 1, 1)) << "a change of everything";
  const uint64_t now = log.Stamp();
  EXPECT_TRUE(log.UnchangedSince(now, 0, 0, 10, 10));
  EXPECT_FALSE(log.UnchangedSince(0, 0, 0, 10, 10)) << "0 names no state";
  EXPECT_FALSE(log.UnchangedSince(now + 1, 0, 0, 10, 10)) << "a stamp never given";
  EXPECT_FALSE(log.UnchangedSince(now, 0, 0, 0, 10)) << "an empty area";
  // The log keeps the latest looks only.
  for (int i = 0; i < 100; ++i) log.Add({{500, 500, 1, 1}});
  EXPECT_FALSE(log.UnchangedSince(now, 0, 0, 10, 10)) << "the log no longer reaches back";
  const uint64_t recent = log.Stamp();
  log.Add({{500, 500, 1, 1}});
  EXPECT_TRUE(log.UnchangedSince(recent, 0, 0, 10, 10));
  log.Forget();
  EXPECT_FALSE(log.UnchangedSince(recent, 0, 0, 10, 10)) << "forgotten";
  EXPECT_TRUE(log.UnchangedSince(log.Stamp(), 0, 0, 10, 10));
}

TEST(DamageLog, ManyChangesAtOnceKeepTheirBoundingBox) {
  DamageLog log;
  const uint64_t before = log.Stamp();
  std::vector<DamageRect> rects;
  for (int i = 0; i < 40; ++i) rects.push_back({10 + 20 * i, 10, 2, 2});
  log.Add(rects);
  // Between two of the changes, inside their box: counted as changed.
  EXPECT_FALSE(log.UnchangedSince(before, 15, 10, 2, 2));
  EXPECT_TRUE(log.UnchangedSince(before, 0, 20, 1000, 5)) << "below the box";
}

TEST(KeptGrabGuard, StopReadersEndsEveryReadingWithoutAWriting) {
  KeptGrabGuard guard;
  std::atomic<bool> stop{false};
  std::atomic<bool> reading{false};
  std::atomic<bool> ended{false};
  std::thread reader([&] {
    const KeptGrabGuard::Reading holds(&guard, stop);
    reading = true;
    while (!stop) std::this_thread::yield();
    // Still reading a while after it was told to stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ended = true;
  });
  while (!reading) std::this_thread::yield();
  guard.StopReaders();
  EXPECT_TRUE(ended);
  EXPECT_EQ(guard.Readers(), 0);
  reader.join();
  // New readers are not kept out.
  std::atomic<bool> again{false};
  const KeptGrabGuard::Reading next(&guard, again);
  EXPECT_EQ(guard.Readers(), 1);
}

}  // namespace
}  // namespace brellix::platform
