#pragma once

// Holds a search to the plain scan's count of pixel comparisons: with the
// count compiled in (brellix_image_counted), a search may spend at most twice
// the comparisons of a plain scan of the same input at the positions (its
// work per candidate position counted as comparisons), plus a 64th of one
// pass over the buffer (the rows of a band it reads beyond the first
// answer), and a set-up of a sixteenth of one pass plus a fixed few.

#include <cstdint>
#include <string>

#include "image/BitmapData.h"
#include "image/SearchCount.h"
#include "tests/support/ReferenceScan.h"

#ifndef BRELLIX_COUNT_COMPARISONS
#error "SearchCost.h needs the searches built with their count (brellix_image_counted)"
#endif

namespace brellix::test {

// The most set-up a search of `buffer` may cost.
inline int64_t SetUpAllowance(const TBDBitmapData& buffer) {
  return reference::SeenWidth(buffer) * reference::SeenHeight(buffer) / 16 + 16384;
}

// What a search of `buffer` may spend at positions beyond twice a plain scan.
inline int64_t BandAllowance(const TBDBitmapData& buffer) {
  return reference::SeenWidth(buffer) * reference::SeenHeight(buffer) / 64;
}

struct SearchCost {
  int64_t search = 0;   // the search's comparisons at the positions
  int64_t setUp = 0;    // and beside them
  int64_t plain = 0;    // the plain scan's
  std::string failure;  // empty when the answer and the counts are within bounds

  std::string Text() const {
    return "search " + std::to_string(search) + " + set-up " + std::to_string(setUp) +
           " against plain " + std::to_string(plain);
  }
};

inline std::string PointText(TPoint p) {
  return "(" + std::to_string(p.X) + ", " + std::to_string(p.Y) + ")";
}

// Runs `search` (which sets the point and answers whether it found one) with
// the count reset, and judges it against the plain scan's answer and count.
template <typename Search>
SearchCost Measure(const TBDBitmapData& buffer, const Search& search, TPoint want,
                   int64_t plainComparisons) {
  SearchCost cost;
  search::Comparisons() = {};
  TPoint got{7, 7};
  const bool found = search(got);
  cost.search = search::Comparisons().search;
  cost.setUp = search::Comparisons().setUp;
  cost.plain = plainComparisons;
  if (found != (want != kNotFound) || got != want) {
    cost.failure = "found " + PointText(got) + ", a plain scan " + PointText(want);
  } else if (cost.search > 2 * cost.plain + BandAllowance(buffer)) {
    cost.failure = "more than twice the plain scan's comparisons: " + cost.Text();
  } else if (cost.setUp > SetUpAllowance(buffer)) {
    cost.failure = "a set-up above " + std::to_string(SetUpAllowance(buffer)) + ": " + cost.Text();
  }
  return cost;
}

// FindImage, or FindImageTolerant when `tolerance` is given.
inline SearchCost ImageSearchCost(const TBDBitmapData& buffer, const TBDBitmapData& picture,
                                  const TBDTolerance* tolerance) {
  return Measure(
      buffer,
      [&](TPoint& got) {
        return tolerance ? buffer.FindImageTolerant(picture, *tolerance, got.X, got.Y)
                         : buffer.FindImage(picture, got.X, got.Y);
      },
      reference::FindImage(buffer, picture, tolerance),
      reference::PlainImageComparisons(buffer, picture, tolerance));
}

// FindColor, or FindColorTolerant when `tolerance` is given.
inline SearchCost ColorSearchCost(const TBDBitmapData& buffer, uint32_t color,
                                  const TBDTolerance* tolerance) {
  return Measure(
      buffer,
      [&](TPoint& got) {
        return tolerance ? buffer.FindColorTolerant(color, *tolerance, got.X, got.Y)
                         : buffer.FindColor(color, got.X, got.Y);
      },
      reference::FindColor(buffer, color, tolerance),
      reference::PlainColorComparisons(buffer, color, tolerance));
}

}  // namespace brellix::test
