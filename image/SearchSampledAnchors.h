#pragma once

// The sampled search's anchors and tables (SearchSampled.cpp): the pairs of
// neighbouring pixels counted in the sampled rows, the three anchor pixels
// of each picture row, the slot table the scan asks. The rule kept here: the
// set-up stays a small constant share of one pass (a few stretches of a few
// sampled rows counted, a few runs of each picture row weighed), and a
// picture row whose anchor pairs the counted pairs hold often sends the
// search back to FindPicture, which keeps its own bound. How often counts
// every slot the pair's rule marks, not only the slot of its own pixels: a
// tolerant rule reaches the neighbouring levels, where a flat screen's pairs
// may all lie. A sample that is not typical of the screen is caught later,
// by the account of the work per position (SearchSampled.cpp).

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "image/SearchCount.h"
#include "image/SearchKernels.h"
#include "image/SearchPlan.h"

namespace brellix::search {

constexpr int32_t kLeastSampledHeight = 16;
// One bit per picture row and anchor pair in a slot's mask.
constexpr int32_t kMostSampledStep = 32;
// Up to this tolerance a channel's bounds reach two coarse levels at most,
// so that an anchor pair marks at most 64 slots.
constexpr int kMostSampledTolerance = 25;
constexpr int64_t kLeastSampledBufferPixels = int64_t{1} << 16;
constexpr int kSlots = 1 << 12;
// The pairs counted to choose the anchors, and the runs of three pixels a
// picture row offers as anchors: few, so that a search that falls back to
// FindPicture after them still keeps its set-up small.
// The pairs are counted in stretches of neighbouring ones (two cache lines
// of a 32-bit row each), spread over the row: a grab fresh from the display
// server is far from this processor's caches, and a pair here and there
// would cost a cache line each.
constexpr int kCountedGroups = 8;
constexpr int32_t kCountedStretches = 8;
constexpr int32_t kStretchPairs = 16;
constexpr int32_t kAnchorChoices = 32;
// A row whose best anchor pairs hold more than this share of the counted
// pairs would make near every position of the screen a candidate: then
// FindPicture, whose one anchor is the picture's rarest colour, serves.
constexpr int kDenseShare = 16;
// What gathering one candidate position costs (its slot's mask read, its
// anchor pair compared, its place kept and sorted, the comparison called),
// in the time of a plain scan's comparisons: the work per position that
// counts against the bound beside the comparisons themselves.
constexpr int64_t kCandidateCost = 16;

// For each slot, which anchor pairs may lie there (bit j: pair 0 of picture
// row j, bit 32 + j: pair 1), and a small table of the slots that hold any,
// which stays in the nearest cache and is asked first. A slot's mask is
// written when the slot is first marked, so the large table needs no
// clearing.
class SlotTable {
 public:
  SlotTable() { std::memset(m_marked, 0, sizeof m_marked); }
  void Add(uint32_t slot, uint64_t bit) {
    if (Holds(slot)) {
      m_masks[slot] |= bit;
    } else {
      m_masks[slot] = bit;
      m_marked[slot >> 6] |= uint64_t{1} << (slot & 63);
    }
  }
  bool Holds(uint32_t slot) const { return (m_marked[slot >> 6] >> (slot & 63) & 1) != 0; }
  const uint64_t* Marked() const { return m_marked; }
  // Only for a slot that Holds.
  uint64_t Mask(uint32_t slot) const { return m_masks[slot]; }

 private:
  uint64_t m_marked[kSlots / 64];
  uint64_t m_masks[kSlots];
};

// The slots of pairs of neighbouring pixels (ExactPairSlot, TolerantPairSlot).
struct PairSlots {
  bool exact = true;

  // A pixel's value from pixels of `Stride` bytes (3, or 4 with one unused).
  template <int Stride>
  static uint32_t ValueOf(const uint8_t* p) {
    if constexpr (Stride == 4) {
      uint32_t value = 0;
      std::memcpy(&value, p, 4);
      return value & 0xffffffu;
    } else {
      return ValueAt(p);
    }
  }
  template <int Stride = 3>
  uint32_t Of(const uint8_t* left) const {
    const uint32_t a = ValueOf<Stride>(left);
    const uint32_t b = ValueOf<Stride>(left + Stride);
    return exact ? ExactPairSlot(a, b) : TolerantPairSlot(a, b);
  }
  // Calls `f(slot)` for each slot where pixels that the two rules accept
  // can lie: one for the exact search, up to 64 for a tolerant one. Counted
  // as set-up, a slot each.
  template <typename F>
  void ForEachSlot(const PixelRule& left, const PixelRule& right, const F& f) const {
    int64_t marked = 0;
    if (exact) {
      f(ExactPairSlot(ValueAt(left.low), ValueAt(right.low)));
      marked = 1;
    } else {
      // TolerantPairSlot gathers the upper two bits of byte k (blue, green,
      // red of the left pixel, then of the right one) at bits 2k, 2k + 1.
      uint8_t low[6];
      uint8_t high[6];
      for (int k = 0; k < 3; ++k) {
        low[k] = static_cast<uint8_t>(left.low[k] >> 6);
        high[k] = static_cast<uint8_t>(left.high[k] >> 6);
        low[k + 3] = static_cast<uint8_t>(right.low[k] >> 6);
        high[k + 3] = static_cast<uint8_t>(right.high[k] >> 6);
      }
      uint8_t level[6];
      std::memcpy(level, low, 6);
      for (;;) {
        uint32_t slot = 0;
        for (int k = 0; k < 6; ++k) slot |= uint32_t{level[k]} << (2 * k);
        f(slot);
        ++marked;
        // The next combination of levels, as an odometer.
        int k = 0;
        while (k < 6 && level[k] == high[k]) level[k] = low[k], ++k;
        if (k == 6) break;
        ++level[k];
      }
    }
    CountSetUp(marked);
  }
  // Marks with `bit` the slots where pixels that the two rules accept can lie.
  void Mark(const PixelRule& left, const PixelRule& right, uint64_t bit, SlotTable& table) const {
    ForEachSlot(left, right, [&](uint32_t slot) { table.Add(slot, bit); });
  }
};

// How often each slot occurs among counted pairs of the sampled rows.
struct SlotCounts {
  uint16_t count[kSlots] = {};
  // Each slot counted, once.
  uint16_t distinct[kSlots];
  int32_t distinctCount = 0;
  void Add(uint32_t slot) {
    if (count[slot] == 0) distinct[distinctCount++] = static_cast<uint16_t>(slot);
    if (count[slot] != 0xffff) ++count[slot];
  }
};

// The three neighbouring pixels of a picture row that the sampled row is
// searched for: pair 0 is pixels 0 and 1, pair 1 pixels 1 and 2.
struct RowAnchors {
  Spot pixel[3];
  PixelRule rule[3];
  int32_t common = 0;  // counted pairs in their slots
};

// The picture rows that repeat an earlier one. Where a row's anchor pair is
// found, the sampled row is compared with the row once, and the positions
// of every row equal to it follow from that one comparison: a picture cut
// from a screen often repeats its rows, in flat areas or lines of text.
struct RepeatedRows {
  int32_t first[kMostSampledStep];  // the first row equal to row j
  uint32_t same[kMostSampledStep];  // for a first row, the rows equal to it

  RepeatedRows(const View& picture, int32_t rows) {
    const size_t bytes = 3 * static_cast<size_t>(picture.width);
    uint64_t hash[kMostSampledStep];
    for (int32_t j = 0; j < rows; ++j) {
      hash[j] = HashRun(picture.Row(j), picture.width);
      CountSetUp(picture.width);
      first[j] = j;
      same[j] = uint32_t{1} << j;
      for (int32_t k = 0; k < j; ++k) {
        if (first[k] != k || hash[k] != hash[j]) continue;
        CountSetUp(picture.width);
        if (std::memcmp(picture.Row(k), picture.Row(j), bytes) != 0) continue;
        first[j] = k;
        same[k] |= uint32_t{1} << j;
        break;
      }
    }
  }
};

// The columns of a group's positions that the table found, for each bit
// (picture row and anchor pair) in ascending order: gathered in one list,
// then laid out bit by bit, so that a search allocates nothing per bit.
class FoundPositions {
 public:
  void Clear() {
    m_found.clear();
    m_count.fill(0);
  }
  void Add(int32_t bit, int32_t x) {
    m_found.push_back({bit, x});
    ++m_count[static_cast<size_t>(bit)];
  }
  bool Empty() const { return m_found.empty(); }
  // After the last Add of a group.
  void Arrange() {
    m_start[0] = 0;
    for (size_t bit = 0; bit < m_count.size(); ++bit)
      m_start[bit + 1] = m_start[bit] + m_count[bit];
    m_columns.resize(m_found.size());
    std::array<int32_t, 64> next;
    std::copy(m_start.begin(), m_start.end() - 1, next.begin());
    for (const Found& f : m_found) m_columns[static_cast<size_t>(next[f.bit]++)] = f.x;
  }
  std::span<const int32_t> Of(int32_t bit) const {
    return {m_columns.data() + m_start[static_cast<size_t>(bit)],
            static_cast<size_t>(m_count[static_cast<size_t>(bit)])};
  }

 private:
  struct Found {
    int32_t bit;
    int32_t x;
  };
  std::vector<Found> m_found;
  std::vector<int32_t> m_columns;
  std::array<int32_t, 64> m_count{};
  std::array<int32_t, 65> m_start{};
};

void ChooseFold(const SlotCounts& counts, bool exact, MarkedSlots& marked);
void ChooseRowAnchors(const View& picture, int32_t j, const ChannelLimits& limits,
                      const PairSlots& slots, const SlotCounts& counts, RowAnchors& anchors);

}  // namespace brellix::search
