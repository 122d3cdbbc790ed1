// The sampled search's set-up: the fold of the marked slots and each picture
// row's anchors (SearchSampledAnchors.h).
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "image/SearchSampledAnchors.h"

namespace brellix::search {

// Folds the marked slots with the shift under which the fewest counted
// pairs find their folded bit set: each of those costs a look-up of the
// slot's bit in the scan. An exact slot is a hash, alike under every shift;
// a tolerant one keeps the levels of the pixels in order, and which of them
// the fold keeps decides whether the screen's flat areas pass it.
void ChooseFold(const SlotCounts& counts, bool exact, MarkedSlots& marked) {
  MarkedSlots trial = marked;
  int64_t fewest = -1;
  for (int shift = 0; shift <= (exact ? 0 : 5); ++shift) {
    trial.Fold(shift);
    CountSetUp(64 + counts.distinctCount);
    int64_t passing = 0;
    for (int32_t k = 0; k < counts.distinctCount; ++k) {
      const uint32_t slot = counts.distinct[k];
      if (trial.FoldHolds(slot)) passing += counts.count[slot];
    }
    if (fewest < 0 || passing < fewest) {
      fewest = passing;
      marked = trial;
    }
  }
}

// The anchors of picture row j: of up to kAnchorChoices runs of three
// pixels spread over the row, the one whose two pairs' slots the counted
// pairs hold least often, edges before runs of one colour.
void ChooseRowAnchors(const View& picture, int32_t j, const ChannelLimits& limits,
                      const PairSlots& slots, const SlotCounts& counts, RowAnchors& anchors) {
  const uint8_t* row = picture.Row(j);
  const int32_t runs = picture.width - 2;
  const int32_t stride = std::max<int32_t>(1, runs / kAnchorChoices);
  int64_t best = -1;
  int32_t bestRun = 0;
  int64_t bestCommon = 0;
  // A run's second pair is the next run's first where the runs are neighbours.
  int32_t nextAt = -1;
  int64_t nextCount = 0;
  for (int32_t i = 0; i < runs; i += stride) {
    const uint8_t* p = row + 3 * static_cast<int64_t>(i);
    CountSetUp(1);
    const int64_t firstCount = nextAt == i ? nextCount : counts.count[slots.Of(p)];
    nextAt = i + 1;
    nextCount = counts.count[slots.Of(p + 3)];
    const int64_t common = firstCount + nextCount;
    const int64_t score =
        4 * common + (ValueAt(p) == ValueAt(p + 3)) + (ValueAt(p + 3) == ValueAt(p + 6));
    if (best >= 0 && score >= best) continue;
    best = score;
    bestRun = i;
    bestCommon = common;
  }
  const uint8_t* p = row + 3 * static_cast<int64_t>(bestRun);
  for (int k = 0; k < 3; ++k) {
    anchors.pixel[k].i = bestRun + k;
    anchors.pixel[k].j = j;
    std::memcpy(anchors.pixel[k].bytes, p + 3 * k, 3);
    anchors.rule[k] = PixelRule::Around(p + 3 * k, limits);
  }
  // A tolerant rule marks every slot its bounds reach, not only the slot of
  // the pair's own pixels: on a flat or near-flat screen the pairs may all
  // lie in a neighbouring slot. What the scan will meet is the count of
  // every marked slot, and that decides whether the anchors are common.
  if (!slots.exact) {
    bestCommon = 0;
    const auto add = [&](uint32_t slot) { bestCommon += counts.count[slot]; };
    slots.ForEachSlot(anchors.rule[0], anchors.rule[1], add);
    slots.ForEachSlot(anchors.rule[1], anchors.rule[2], add);
  }
  anchors.common = static_cast<int32_t>(std::min<int64_t>(bestCommon, INT32_MAX));
}

}  // namespace brellix::search
