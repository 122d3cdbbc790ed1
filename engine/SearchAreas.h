#pragma once

#include <cstdint>
#include <vector>

namespace brellix {

// A rectangle of screen pixels: Right and Bottom lie just outside it.
struct TArea {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  bool operator==(const TArea&) const = default;
};

// The search areas whose first matches, taken together, are the first match
// in `Area` of a Width x Height picture that overlaps none of `Blocked`.
//
// A match at position (x, y) covers x..x+Width-1, y..y+Height-1. The
// positions of matches that overlap a blocked rectangle form a rectangle of
// positions of their own; the positions that remain are cut into bands (rows
// of positions that the same blocked rectangles cross) and, within each
// band, into runs of free positions. Each run of positions becomes the
// screen area that holds exactly the matches at those positions. A first-
// match search of each area, the result with the smallest (y, x) winning,
// is then the first match of the whole area that is not blocked.
//
// The areas come in order of their first row of positions. Without blocked
// rectangles that meet the area the answer is `Area` itself; a picture that
// does not fit into the area gives it back unchanged as well (nothing is
// found in it either way).
std::vector<TArea> SearchAreasAvoiding(const TArea& Area, int32_t Width, int32_t Height,
                                       const std::vector<TArea>& Blocked);

}  // namespace brellix
