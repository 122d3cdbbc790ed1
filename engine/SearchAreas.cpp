/*
 * Turns a search area and blocked rectangles into smaller areas by working on match start
 * positions instead of pixels. Each blocked rectangle is first widened into the positions it rules
 * out, clipped to those available. Their top and bottom edges cut the rows into bands, FreeRuns
 * finds the gaps in each band, and SameRuns lets equal neighbouring bands merge. Closing the open
 * pieces converts positions back to pixels. The result is empty when every position is blocked.
 */
#include "engine/SearchAreas.h"

#include <algorithm>

namespace brellix {

namespace {

// Half-open ranges in 64 bits: the arithmetic on 32-bit edges cannot wrap.
struct Range {
  int64_t begin, end;
};

struct PositionRect {
  int64_t left, top, right, bottom;  // half-open
};

int32_t Narrow(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The free runs of [begin, end) once every range of `taken` is removed.
std::vector<Range> FreeRuns(int64_t begin, int64_t end, std::vector<Range> taken) {
  // The sweep below needs the ranges ordered by begin; they may overlap. For [0, 10) with [2, 5)
  // and [4, 7) taken, the runs are [0, 2) and [7, 10).
  std::sort(taken.begin(), taken.end(),
            [](const Range& a, const Range& b) { return a.begin < b.begin; });
  std::vector<Range> runs;
  int64_t at = begin;
  for (const Range& range : taken) {
    if (range.begin > at) runs.push_back({at, std::min(range.begin, end)});
    // The maximum keeps a range nested in an earlier one from moving the sweep back into taken
    // positions.
    at = std::max(at, range.end);
    if (at >= end) break;
  }
  if (at < end) runs.push_back({at, end});
  return runs;
}

bool SameRuns(const std::vector<Range>& a, const std::vector<Range>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Range& x, const Range& y) {
    return x.begin == y.begin && x.end == y.end;
  });
}

}  // namespace

std::vector<TArea> SearchAreasAvoiding(const TArea& Area, int32_t Width, int32_t Height,
                                       const std::vector<TArea>& Blocked) {
  if (Width <= 0 || Height <= 0) return {Area};
  // The positions a match may start at.
  const PositionRect positions{Area.Left, Area.Top, int64_t{Area.Right} - Width + 1,
                               int64_t{Area.Bottom} - Height + 1};
  if (positions.right <= positions.left || positions.bottom <= positions.top) return {Area};

  // The positions of matches that overlap each blocked rectangle.
  std::vector<PositionRect> forbidden;
  for (const TArea& block : Blocked) {
    if (block.Right <= block.Left || block.Bottom <= block.Top) continue;
    // With Width 10 and a block from 50 to 60, starts 41 to 59 are forbidden: a match at 40 ends
    // at pixel 49, one at 60 begins just past the block.
    const PositionRect rect{std::max(positions.left, int64_t{block.Left} - Width + 1),
                            std::max(positions.top, int64_t{block.Top} - Height + 1),
                            std::min(positions.right, int64_t{block.Right}),
                            std::min(positions.bottom, int64_t{block.Bottom})};
    if (rect.left < rect.right && rect.top < rect.bottom) forbidden.push_back(rect);
  }
  if (forbidden.empty()) return {Area};

  std::vector<int64_t> rows{positions.top, positions.bottom};
  for (const PositionRect& rect : forbidden) {
    rows.push_back(rect.top);
    rows.push_back(rect.bottom);
  }
  std::sort(rows.begin(), rows.end());
  // Without duplicates no band is empty, and each forbidden rectangle crosses a band wholly or not
  // at all.
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

  // Bands of position rows; a band whose free runs equal the band above's
  // continues its areas.
  struct Open {
    Range run;
    int64_t top, bottom;
  };
  std::vector<Open> open;
  std::vector<TArea> areas;
  const auto close = [&] {
    for (const Open& piece : open) {
      // The last start is run.end - 1, so run [0, 41) with Width 10 gives pixels 0 to 50,
      // exclusive.
      areas.push_back({Narrow(piece.run.begin), Narrow(piece.top),
                       Narrow(piece.run.end - 1 + Width), Narrow(piece.bottom - 1 + Height)});
    }
    open.clear();
  };
  std::vector<Range> previous;
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    const int64_t top = rows[i];
    const int64_t bottom = rows[i + 1];
    std::vector<Range> taken;
    for (const PositionRect& rect : forbidden) {
      if (rect.top <= top && rect.bottom >= bottom) taken.push_back({rect.left, rect.right});
    }
    const std::vector<Range> runs = FreeRuns(positions.left, positions.right, taken);
    if (!open.empty() && SameRuns(runs, previous)) {
      for (Open& piece : open) piece.bottom = bottom;
      continue;
    }
    close();
    for (const Range& run : runs) open.push_back({run, top, bottom});
    previous = runs;
  }
  close();
  // Stability keeps areas with the same Top in left-to-right order.
  std::stable_sort(areas.begin(), areas.end(),
                   [](const TArea& a, const TArea& b) { return a.Top < b.Top; });
  return areas;
}

}  // namespace brellix
