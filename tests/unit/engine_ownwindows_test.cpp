// A run never clicks the program's own windows: the search areas that leave
// them out give exactly the first match that overlaps none of them, and the
// controller clicks that match, or nothing while such a window's place is
// unknown.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/ClickForm.h"
#include "engine/SearchAreas.h"
#include "engine/uBaseCtrl.h"
#include "engine/uFunction.h"
#include "image/BitmapData.h"
#include "platform/fake/FakePointer.h"
#include "platform/fake/FakeScreen.h"

namespace brellix {
namespace {

struct Position {
  int64_t x, y;
};

bool Overlaps(const Position& p, int32_t w, int32_t h, const TArea& block) {
  if (block.Right <= block.Left || block.Bottom <= block.Top) return false;  // covers nothing
  return p.x < block.Right && p.x + w > block.Left && p.y < block.Bottom && p.y + h > block.Top;
}

// The first match, in (y, x) order, of a picture that matches at `matches`:
// plainly, over the positions of the whole area, the blocked ones skipped.
std::optional<std::pair<int64_t, int64_t>> PlainFirst(const TArea& area, int32_t w, int32_t h,
                                                      const std::vector<TArea>& blocked,
                                                      const std::vector<Position>& matches) {
  std::optional<std::pair<int64_t, int64_t>> best;
  for (const Position& p : matches) {
    if (p.x < area.Left || p.y < area.Top || p.x + w > area.Right || p.y + h > area.Bottom)
      continue;
    bool free = true;
    for (const TArea& block : blocked) free = free && !Overlaps(p, w, h, block);
    if (free && (!best || std::make_pair(p.y, p.x) < *best)) best = std::make_pair(p.y, p.x);
  }
  return best;
}

// The same through the areas: a first-match search of each, the smallest
// (y, x) winning.
std::optional<std::pair<int64_t, int64_t>> ThroughAreas(const std::vector<TArea>& areas, int32_t w,
                                                        int32_t h,
                                                        const std::vector<Position>& matches) {
  std::optional<std::pair<int64_t, int64_t>> best;
  for (const TArea& area : areas) {
    const auto first = PlainFirst(area, w, h, {}, matches);
    if (first && (!best || *first < *best)) best = first;
  }
  return best;
}

TEST(SearchAreas, WithoutBlockedPlacesTheAreaStaysWhole) {
  const TArea area{10, 20, 300, 200};
  EXPECT_EQ(SearchAreasAvoiding(area, 5, 5, {}), std::vector<TArea>{area});
  // A blocked place outside the area, or one that no match could overlap.
  EXPECT_EQ(SearchAreasAvoiding(area, 5, 5, {{400, 0, 500, 100}}), std::vector<TArea>{area});
  EXPECT_EQ(SearchAreasAvoiding(area, 5, 5, {{50, 50, 50, 90}}), std::vector<TArea>{area});
}

TEST(SearchAreas, AWindowInTheMiddleLeavesFourAreasAroundIt) {
  // A 10x10 picture in 0..99 x 0..99, the window at 40..59 x 40..59.
  const std::vector<TArea> areas =
      SearchAreasAvoiding({0, 0, 100, 100}, 10, 10, {{40, 40, 60, 60}});
  const std::vector<TArea> expected = {
      {0, 0, 100, 40},    // above: matches ending at row 39
      {0, 31, 40, 69},    // left, beside it
      {60, 31, 100, 69},  // right, beside it
      {0, 60, 100, 100},  // below
  };
  EXPECT_EQ(areas, expected);
}

TEST(SearchAreas, TheFirstUnblockedMatchOfRandomCases) {
  std::mt19937 random(24);
  const auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE(round);
    const TArea area{below(20) - 5, below(20) - 5, 30 + below(50), 30 + below(50)};
    const int32_t w = 1 + below(12);
    const int32_t h = 1 + below(12);
    std::vector<TArea> blocked;
    for (int i = below(4); i > 0; --i) {
      const int32_t left = below(80) - 10;
      const int32_t top = below(80) - 10;
      blocked.push_back({left, top, left + below(40), top + below(40)});
    }
    std::vector<Position> matches;
    for (int i = below(30); i > 0; --i) matches.push_back({below(80) - 10, below(80) - 10});

    const std::vector<TArea> areas = SearchAreasAvoiding(area, w, h, blocked);
    EXPECT_EQ(ThroughAreas(areas, w, h, matches), PlainFirst(area, w, h, blocked, matches));
    // Every area lies in the search area, and they come by their first row.
    for (size_t i = 0; i < areas.size(); ++i) {
      EXPECT_GE(areas[i].Left, area.Left);
      EXPECT_GE(areas[i].Top, area.Top);
      EXPECT_LE(areas[i].Right, area.Right);
      EXPECT_LE(areas[i].Bottom, area.Bottom);
      if (i > 0) {
        EXPECT_LE(areas[i - 1].Top, areas[i].Top);
      }
    }
  }
}

TEST(SearchAreas, EdgesFarOutDoNotWrap) {
  const TArea area{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  const std::vector<TArea> areas = SearchAreasAvoiding(area, 3, 3, {{0, 0, 10, 10}});
  EXPECT_EQ(areas.size(), 4u);
  for (const TArea& part : areas) {
    EXPECT_LE(part.Left, part.Right);
    EXPECT_LE(part.Top, part.Bottom);
  }
}

// ---- The controller -------------------------------------------------------

uint32_t Pattern(int x, int y) {
  return 0x2040a0u + 0x050301u * static_cast<uint32_t>(x * 5 + y);
}

std::string PatternText(int32_t w, int32_t h) {
  TBDBitmapData data;
  EXPECT_TRUE(data.SetSize(w, h));
  for (int y = 0; y < h; ++y) {
    uint8_t* row = data.Bits() + static_cast<int64_t>(h - 1 - y) * data.LineBytes();
    for (int x = 0; x < w; ++x) {
      const uint32_t value = Pattern(x, y);
      row[3 * x] = static_cast<uint8_t>(value);
      row[3 * x + 1] = static_cast<uint8_t>(value >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(value >> 16);
    }
  }
  TMemoryStream stream;
  EXPECT_TRUE(data.SaveToStream(&stream));
  return StreamToBase64(stream);
}

// A window whose program shows windows of its own at given places.
class OwnWindowsForm : public IClickForm {
 public:
  void SetCaption(const QString&) override {}
  void btnStopClick(QObject*) override {}
  bool OwnWindowAreas(std::vector<TArea>& Areas) override {
    Areas = areas;
    return known;
  }
  std::vector<TArea> areas;
  bool known = true;
};

TEST(ClickControllerOwnWindows, ClicksTheFirstMatchOutsideTheProgramsWindows) {
  platform::FakeScreen screen(400, 300, 0x808080);
  platform::FakePointer pointer;
  TBaseCtrl ctrl(screen, pointer);
  ctrl.SetPump([] {});
  ctrl.PositionKind = 3;
  ctrl.SetPictureText(PatternText(6, 4));
  // The picture at (50, 20), inside a window of the program, and at
  // (300, 200), below it; a third copy straddles the window's edge.
  for (const auto& [left, top] : {std::pair{50, 20}, std::pair{300, 200}, std::pair{118, 60}}) {
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) screen.SetPixel(left + x, top + y, Pattern(x, y));
  }
  const struct {
    const char* what;
    std::vector<TArea> areas;
    bool known;
    std::vector<std::string> events;
  } cases[] = {
      {"no window shown", {}, true, {"move 53,22", "LEFTDOWN 53,22", "LEFTUP 53,22"}},
      {"a window over the first two",
       {{40, 10, 120, 100}},
       true,
       {"move 303,202", "LEFTDOWN 303,202", "LEFTUP 303,202"}},
      {"a window over the first and its frame one pixel short of the second",
       {{40, 10, 118, 60}},
       true,
       {"move 121,62", "LEFTDOWN 121,62", "LEFTUP 121,62"}},
      {"windows over all three", {{40, 10, 120, 100}, {290, 190, 400, 300}}, true, {}},
      {"a window whose place is unknown", {}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OwnWindowsForm form;
    form.areas = c.areas;
    form.known = c.known;
    pointer.ClearEvents();
    ctrl.Start(&form);
    ctrl.WaitTimer();
    ctrl.ClickTimer();
    EXPECT_EQ(pointer.Events(), c.events);
    ctrl.Stop();
  }
}

}  // namespace
}  // namespace brellix
