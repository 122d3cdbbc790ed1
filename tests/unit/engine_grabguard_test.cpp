// No grab while a search may still read a kept grab: after STOP during a
// search, the tick returns at once while the search thread is still going;
// a grab through the same screen service right then (a Capture Picture)
// waits until that search has ended.
#include <gtest/gtest.h>

#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/uBaseCtrl.h"
#include "engine/uFunction.h"
#include "image/BitmapData.h"
#include "platform/KeptGrabGuard.h"
#include "platform/fake/FakePointer.h"
#include "platform/fake/FakeScreen.h"

namespace brellix {
namespace {

TEST(GrabGuard, AGrabAfterStopWaitsForTheSearchThatMayStillRead) {
  platform::FakeScreen screen{300, 200, 0x808080};
  platform::FakePointer pointer;
  TBaseCtrl ctrl{screen, pointer};
  ctrl.SetPump([] {});
  std::atomic<bool> searching{false};
  std::atomic<bool> ended{false};
  ctrl.SetSearch([&](TPointFinder&) {
    searching = true;
    while (!TBDSearchStop::Requested()) std::this_thread::yield();
    // Still reading for a while after it was told to stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ended = true;
  });
  // STOP while the search runs: the tick ends without waiting for it.
  ctrl.SetSearchPump([&] {
    while (!searching) std::this_thread::yield();
    ctrl.Stop();
  });
  ctrl.PositionKind = 2;
  ctrl.ColorName = "clBlack";
  ctrl.Start(nullptr);
  ctrl.WaitTimer();
  ctrl.ClickTimer();
  EXPECT_FALSE(ctrl.Running());
  ASSERT_FALSE(ended) << "the tick waited for the search";
  EXPECT_EQ(screen.KeptGrabs()->Readers(), 1);

  std::vector<uint8_t> bits(3 * 16 * 16);
  ASSERT_EQ(screen.Capture(0, 0, 16, 16, bits.data(), 48), platform::CaptureResult::Ok);
  EXPECT_TRUE(ended);
  EXPECT_EQ(screen.KeptGrabs()->Readers(), 0);
  EXPECT_TRUE(pointer.Events().empty());
}

}  // namespace
}  // namespace brellix
