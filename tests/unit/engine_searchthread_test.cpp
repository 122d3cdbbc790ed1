// The controller's search thread: one thread, kept for the controller's
// life, runs the search of every tick, and ending it waits for a search
// still running.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/SearchThread.h"
#include "engine/uBaseCtrl.h"
#include "engine/uFunction.h"
#include "platform/fake/FakePointer.h"
#include "platform/fake/FakeScreen.h"

namespace brellix {
namespace {

// Searches run on the calling thread so far; a new thread starts at 0.
thread_local int t_searchesHere = 0;

TEST(SearchThread, EveryTickSearchesOnTheSameKeptThread) {
  platform::FakeScreen screen{300, 200, 0x808080};
  platform::FakePointer pointer;
  TBaseCtrl ctrl{screen, pointer};
  ctrl.SetPump([] {});
  std::vector<int> counted;
  bool elsewhere = true;
  const std::thread::id self = std::this_thread::get_id();
  ctrl.SetSearch([&](TPointFinder& finder) {
    // A thread started for each search would count 1 every time.
    counted.push_back(++t_searchesHere);
    elsewhere = elsewhere && std::this_thread::get_id() != self;
    finder.Search();
  });
  ctrl.PositionKind = 2;
  ctrl.Start(nullptr);
  ctrl.WaitTimer();
  // A colour of its own for each tick: each asks a new question, so each
  // searches.
  for (const char* colour : {"clBlack", "clWhite", "clRed", "clBlue"}) {
    ctrl.ColorName = colour;
    ctrl.ClickTimer();
  }
  EXPECT_EQ(counted, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(elsewhere);
}

TEST(SearchThread, EndingTheThreadWaitsForTheSearchInProgress) {
  std::atomic<bool> started{false};
  std::atomic<bool> ended{false};
  {
    TSearchThread searcher;
    searcher.Run([&] {
      started = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ended = true;
    });
    while (!started) std::this_thread::yield();
    EXPECT_TRUE(searcher.Busy());
  }
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace brellix
