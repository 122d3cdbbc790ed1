// The sampled search, over rows filled on demand or kept where the display
// server put them (FindPictureInRows). The rule kept here is the one of every
// search: on any input at most about twice the plain scan plus a small
// constant, with the same answer as the plain first-match rule. The
// comparisons go through the Verifier and its account against the plain
// scan (SearchVerifier.h); where the sampled rows' anchors would be common
// the search falls back to filling every row and FindPicture, which keeps
// its own bound, after a set-up of a small constant share of one pass.
//
// Every position covers `step` consecutive rows at least, so the positions
// of rows g*step .. g*step + step - 1 (group g) all cover buffer row
// g*step + step - 1, the group's sampled row, with their picture row
// j = sampled row - y. Each picture row j has three neighbouring pixels, its
// anchors, chosen where the sampled rows hold their colours least often.
// The sampled row is looked at only in its even columns: the pair of each
// even column and its right neighbour names a table slot, and the table
// tells which rows' first two or last two anchors may lie there. Whatever
// the position's column, one of its row's two anchor pairs falls on an even
// column. The positions so found are then compared in their plain order:
// the anchor pair first, the rest of the picture row (in the sampled row
// too) while the search has slack, and only then the other rows, which are
// filled as the comparison first reads them. The first that matches is the
// answer, and nothing after it is compared.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "image/Builtins.h"
#include "image/SearchCount.h"
#include "image/SearchKernels.h"
#include "image/SearchPlan.h"
#include "image/SearchSampledAnchors.h"
#include "image/SearchVerifier.h"

namespace brellix::search {

namespace {

// The rows from `top` down filled into the buffer, then the anchored search
// over the positions of those rows: the rest of a search whose positions
// above `top` hold no match.
bool FindInWholeGrab(const View& buffer, TBDRowSupply& rows, const View& picture,
                     const ChannelLimits& limits, int32_t& X, int32_t& Y, int32_t top = 0) {
  if (!rows.NeedRows(top, buffer.height - 1, buffer.width)) return false;
  // The buffer's rows lie bottom row first: its lower rows are a buffer of
  // their own, with the same bits.
  View rest = buffer;
  rest.height = buffer.height - top;
  if (!FindPicture(rest, picture, limits, X, Y)) return false;
  Y += top;
  return true;
}

// The sampled search over rows filled on demand, or read where the supply
// keeps them as 32-bit pixels.
bool FindSampled(const View& buffer, TBDRowSupply& rows, const View& picture,
                 const ChannelLimits& limits, int32_t step, int32_t& X, int32_t& Y) {
  const bool rows32 = rows.Row32(step - 1) != nullptr;
  // Rows kept as 32-bit pixels are read where they lie, not asked for each
  // time: an answer from them holds only if the supply has them still.
  const auto held = [&](bool found) {
    if (!rows32 || rows.Row32(step - 1) != nullptr) return found;
    X = -1;
    Y = -1;
    return false;
  };
  const int32_t lastX = buffer.width - picture.width;
  const int32_t lastY = buffer.height - picture.height;
  const int32_t groups = lastY / step + 1;
  const auto sampledRow = [&](int32_t g) { return g * step + step - 1; };
  const PairSlots slots{limits.exact};
  // A sampled row's pixels: where the supply keeps them, 4 bytes each, else
  // filled into the buffer, 3 bytes each. False when it cannot be had.
  const auto sampledPixels = [&](int32_t r, const uint8_t*& pixels, int32_t& stride) {
    pixels = rows.Row32(r);
    stride = 4;
    if (pixels != nullptr) return true;
    pixels = buffer.Row(r);
    stride = 3;
    return rows.NeedRows(r, r, buffer.width);
  };
  const auto slotAt = [&](const uint8_t* pixels, int32_t stride, int32_t c) {
    return stride == 4 ? slots.Of<4>(pixels + 4 * static_cast<int64_t>(c))
                       : slots.Of(pixels + 3 * static_cast<int64_t>(c));
  };

  // Count the pairs of a spread of the sampled rows.
  SlotCounts counts;
  int64_t countedPairs = 0;
  const int32_t countedGroups = std::min(groups, kCountedGroups);
  const auto countedRow = [&](int32_t k) {
    return sampledRow(
        static_cast<int32_t>((2 * int64_t{k} + 1) * groups / (2 * int64_t{countedGroups})));
  };
  // Even columns, as the scan looks at them.
  const auto stretchStart = [&](int32_t stretch) {
    return static_cast<int32_t>(int64_t{buffer.width} * stretch / kCountedStretches) & ~1;
  };
  // Every counted stretch of a grab fresh from the display server is asked
  // for at once, so that their cache lines come together, not one by one.
  for (int32_t k = 0; k < countedGroups; ++k) {
    const uint8_t* pixels = rows.Row32(countedRow(k));
    if (pixels == nullptr) break;
    for (int32_t stretch = 0; stretch < kCountedStretches; ++stretch) {
      const uint8_t* start = pixels + 4 * static_cast<int64_t>(stretchStart(stretch));
      const int64_t bytes = std::min<int64_t>(8 * int64_t{kStretchPairs},
                                              4 * (int64_t{buffer.width} - stretchStart(stretch)));
      for (int64_t offset = 0; offset < bytes; offset += 64) BRELLIX_PREFETCH(start + offset);
      BRELLIX_PREFETCH(start + bytes - 1);
    }
  }
  for (int32_t k = 0; k < countedGroups; ++k) {
    const int32_t r = countedRow(k);
    const uint8_t* pixels = nullptr;
    int32_t stride = 0;
    if (!sampledPixels(r, pixels, stride)) return false;
    int32_t counted = 0;
    for (int32_t stretch = 0; stretch < kCountedStretches; ++stretch) {
      const int32_t start = stretchStart(stretch);
      for (int32_t c = start; c + 1 < buffer.width && c < start + 2 * kStretchPairs; c += 2) {
        counts.Add(slotAt(pixels, stride, c));
        ++counted;
      }
    }
    CountSetUp(counted);
    countedPairs += counted;
  }

  // A row equal to an earlier one has the same anchors, in its own row.
  const RepeatedRows repeated(picture, step);
  RowAnchors anchors[kMostSampledStep];
  for (int32_t j = 0; j < step; ++j) {
    if (repeated.first[j] != j) {
      anchors[j] = anchors[repeated.first[j]];
      for (Spot& pixel : anchors[j].pixel) pixel.j = j;
      continue;
    }
    ChooseRowAnchors(picture, j, limits, slots, counts, anchors[j]);
    if (int64_t{anchors[j].common} * kDenseShare > countedPairs) {
      return FindInWholeGrab(buffer, rows, picture, limits, X, Y);
    }
  }
  // Bit j of a slot's mask: pair 0 of row j may lie there; bit 32 + j:
  // pair 1. Only the first of equal rows is marked.
  SlotTable table;
  for (int32_t j = 0; j < step; ++j) {
    if (repeated.first[j] != j) continue;
    slots.Mark(anchors[j].rule[0], anchors[j].rule[1], uint64_t{1} << j, table);
    slots.Mark(anchors[j].rule[1], anchors[j].rule[2], uint64_t{1} << (32 + j), table);
  }

  MarkedSlots marked;
  marked.bits = table.Marked();
  ChooseFold(counts, slots.exact, marked);

  // The distinctive pixels of the comparisons: the rarest rows' anchors.
  Plan plan;
  {
    int32_t order[kMostSampledStep];
    for (int32_t j = 0; j < step; ++j) order[j] = j;
    std::stable_sort(order, order + step,
                     [&](int32_t a, int32_t b) { return anchors[a].common < anchors[b].common; });
    plan.anchor = anchors[order[0]].pixel[0];
    for (int32_t k = 0; k < step && plan.probeCount < kProbes; ++k) {
      plan.probes[plan.probeCount++] = anchors[order[k]].pixel[2];
    }
  }
  // Where the supply keeps 32-bit rows, the comparisons read them there.
  Picture32 picture32(picture);
  Verifier verifier(buffer, picture, limits, plan);
  if (rows32) {
    verifier.ReadRows32From(&rows, &picture32);
  } else {
    verifier.FillRowsFrom(&rows);
  }

  // Compares picture row j at a position with the sampled row under it: the
  // anchor pair, then, while the earlier groups left slack against twice
  // the plain scan, the rest of the row, so that most near matches end here
  // without filling any other row. 0 when all agree (the pair is then
  // counted by Verifier::At, the rest here); else the comparisons spent.
  // `mine` is the position's first pixel in the sampled row, whose pixels
  // are `stride` bytes apart.
  const Kernels& kernels = ActiveKernels();
  const auto rowAgrees = [&](const RowAnchors& row, int32_t pair, const uint8_t* mine,
                             int32_t stride) -> int64_t {
    const Spot& first = row.pixel[pair];
    const Spot& second = row.pixel[pair + 1];
    if (!row.rule[pair].Accepts(mine + stride * static_cast<int64_t>(first.i))) return 1;
    if (!row.rule[pair + 1].Accepts(mine + stride * static_cast<int64_t>(second.i))) return 2;
    if (verifier.Spent().Slack() < int64_t{picture.width} + 2) return 0;
    // The pixels compared, up to the first that disagrees, less the anchor
    // pair, which agrees.
    int64_t compared = 0;
    if (stride == 4) {
      const int32_t k =
          kernels.firstDisagreeing32(mine, picture32.Row(first.j), picture.width, limits.limit);
      if (k >= 0) return k + 1 - (first.i < k) - (second.i < k) + 2;
      compared = picture.width - 2;
    } else {
      const uint8_t* theirs = picture.Row(first.j);
      for (int32_t i = 0; i < picture.width; ++i, mine += stride, theirs += 3) {
        if (i == first.i || i == second.i) continue;
        ++compared;
        if (!limits.Agree(mine, theirs)) return compared + 2;
      }
    }
    CountSearch(compared);
    verifier.Charge(compared, 0);
    return 0;
  };

  // For each bit, the columns of the group's positions it found, ascending;
  // and the even columns of a sampled row whose pair's slot holds anything.
  // Both kept on the thread between searches: the click tick's search, on
  // the controller's kept thread, allocates them once.
  thread_local FoundPositions t_found;
  thread_local std::vector<int32_t> t_columns;
  FoundPositions& found = t_found;
  if (t_columns.size() < static_cast<size_t>(buffer.width / 2 + 1)) {
    t_columns.resize(static_cast<size_t>(buffer.width / 2 + 1));
  }
  int32_t* const columns = t_columns.data();
  const uint32_t allRows = step == 32 ? ~uint32_t{0} : (uint32_t{1} << step) - 1;
  // The mask bits, both pairs, of the first rows of the rows in `pictureRows`.
  const auto firstsOf = [&](uint32_t pictureRows) {
    uint64_t firsts = 0;
    for (uint32_t m = pictureRows; m != 0; m &= m - 1) {
      firsts |= uint64_t{1} << repeated.first[std::countr_zero(m)];
    }
    return firsts | firsts << 32;
  };
  const uint64_t firstsOfAllRows = firstsOf(allRows);
  for (int32_t g = 0; g < groups; ++g) {
    // A stop asked for by another thread ends the search with no answer.
    if (TBDSearchStop::Requested()) return false;
    const int32_t r = sampledRow(g);
    const int32_t groupTop = g * step;
    const int32_t groupLast = std::min(r, lastY);
    // Picture rows j = r - y for the group's rows of positions, and the
    // first rows of those, both pairs.
    const uint32_t rowsInGroup = allRows & ~((uint32_t{1} << (r - groupLast)) - 1);
    const uint64_t inGroup = rowsInGroup == allRows ? firstsOfAllRows : firstsOf(rowsInGroup);
    const uint8_t* row = nullptr;
    int32_t stride = 0;
    if (!sampledPixels(r, row, stride)) return false;
    found.Clear();
    // The work of gathering the group's positions counts against the bound
    // as comparisons do: a slot looked up as one, a position found as
    // kCandidateCost. Where it would take the search beyond twice the plain
    // scan's least cost on the groups passed, plus half a group (at most a
    // 64th of the positions), the candidates are too dense for the sampled
    // rows to pay: FindPicture takes the rest from this group's top row.
    const int64_t allowance =
        int64_t{lastX + 1} *
        std::clamp<int64_t>((groupLast - groupTop + 1) / 2, 1, std::max(1, (lastY + 1) / 64));
    bool tooDense = false;
    const auto work = [&](int64_t spent) {
      CountSearch(spent);
      verifier.Charge(spent, 0);
      if (verifier.Spent().Slack() + allowance < 0) tooDense = true;
    };
    // The positions whose sampled row agrees with their picture row, for
    // each row equal to the one marked.
    const auto foundAt = [&](int32_t c, uint32_t slot) {
      work(1);
      for (uint64_t m = table.Mask(slot) & inGroup; m != 0 && !tooDense; m &= m - 1) {
        work(kCandidateCost);
        const int32_t bit = std::countr_zero(m);
        const int32_t j = bit & 31;
        const int32_t pair = bit >> 5;
        const int32_t x = c - anchors[j].pixel[pair].i;
        if (x < 0 || x > lastX) continue;
        const int64_t spent =
            rowAgrees(anchors[j], pair, row + stride * static_cast<int64_t>(x), stride);
        if (spent > 0) {
          CountSearch(spent);
          verifier.Charge(spent, 0);
          continue;
        }
        for (uint32_t same = repeated.same[j] & rowsInGroup; same != 0; same &= same - 1) {
          work(kCandidateCost);
          found.Add(std::countr_zero(same) + 32 * pair, x);
        }
      }
    };
    if (stride == 4) {
      // A grab fresh from the display server is far from this processor's
      // caches: the next group's sampled row is asked for while this one is
      // read, a cache line for a cache line.
      const uint8_t* next = g + 1 < groups ? rows.Row32(sampledRow(g + 1)) : nullptr;
      const int32_t hits = kernels.pairHits(row, buffer.width, marked, slots.exact, columns, next);
      for (int32_t k = 0; k < hits && !tooDense; ++k) {
        foundAt(columns[k], slotAt(row, 4, columns[k]));
      }
    } else {
      for (int32_t c = 0; c + 1 < buffer.width && !tooDense; c += 2) {
        const uint32_t slot = slotAt(row, 3, c);
        if (table.Holds(slot)) foundAt(c, slot);
      }
    }
    CountSetUp(buffer.width / 2);
    if (tooDense) return FindInWholeGrab(buffer, rows, picture, limits, X, Y, groupTop);

    // The group's positions in their plain order; a position's two pairs
    // never both fall on even columns, so each comes once.
    int64_t compared = 0;
    if (!found.Empty()) found.Arrange();
    for (int32_t y = groupTop; !found.Empty() && y <= groupLast; ++y) {
      const int32_t j = r - y;
      const RowAnchors& anchor = anchors[j];
      const std::span<const int32_t> first = found.Of(j);
      const std::span<const int32_t> second = found.Of(32 + j);
      for (size_t a = 0, b = 0; a < first.size() || b < second.size();) {
        const bool fromFirst = b == second.size() || (a < first.size() && first[a] < second[b]);
        const int32_t x = fromFirst ? first[a++] : second[b++];
        const int32_t pair = fromFirst ? 0 : 1;
        ++compared;
        if (verifier.At(x, y, anchor.pixel[pair], &anchor.pixel[pair + 1])) {
          X = x;
          Y = y;
          return held(true);
        }
        if (verifier.RowsGone()) return false;
      }
    }
    // No match in the group: a plain scan spent at least one comparison at
    // each of its positions; those compared have had their share counted.
    verifier.Charge(0, int64_t{lastX + 1} * (groupLast - groupTop + 1) - compared);
  }
  return held(false);
}

}  // namespace

bool FindPictureInRows(const View& buffer, TBDRowSupply& rows, const View& picture,
                       const ChannelLimits& limits, int32_t& X, int32_t& Y) {
  X = -1;
  Y = -1;
  const int32_t step = std::min(picture.height, kMostSampledStep);
  const bool sampled = picture.height >= kLeastSampledHeight && picture.width >= 3 &&
                       !picture.HasTransparent() && !limits.never &&
                       int64_t{buffer.width} * buffer.height >= kLeastSampledBufferPixels &&
                       *std::max_element(limits.limit, limits.limit + 3) <= kMostSampledTolerance;
  return sampled ? FindSampled(buffer, rows, picture, limits, step, X, Y)
                 : FindInWholeGrab(buffer, rows, picture, limits, X, Y);
}

}  // namespace brellix::search
