#pragma once

// The verifier and its spending rule: the comparisons at a position where
// the scan found the anchor agreeing. The rule kept here: a position never
// costs more than twice what the plain scan spends on it (the plain order
// and the distinctive pixels take turns, one comparison each, and whichever
// meets a differing pixel first ends the comparison), and the search keeps a
// running account (Spending) of what it spent against the plain scan's least
// cost on the positions passed. Every extra a search takes (a second anchor
// in the scan, a picture row compared in a sampled row, a switch to row
// hashes) is taken only while that account has slack, and the work of
// examining a candidate beside its comparisons is charged to it too
// (kExaminedCost, kCandidateCost), so the whole search stays within twice
// the plain scan plus a small constant, in time as in comparisons. A
// fallback that hands the search to another path hands it on with the
// account within bound, and the other path keeps its own bound over what is
// left.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/BitmapData.h"
#include "image/SearchCount.h"
#include "image/SearchKernels.h"
#include "image/SearchPlan.h"

namespace brellix::search {

// A comparison goes pixel by pixel for at least this many pixels of the
// plain order before it compares runs of pixels.
constexpr int64_t kSinglePixels = 12;
// The fewest pixels of a 3-byte run that a tolerant comparison gives to the
// runs kernel.
constexpr int32_t kLeastKernelRun = 64;
// The distinctive pixels score 8 for each near match they reject first and
// lose 1 for each the plain order rejects first while they take part, within
// this range; at its bottom they are left out.
constexpr int kDistinctiveScoreRange = 64;
constexpr uint32_t kRetryDistinctive = 16;
// What examining one candidate position of the whole-buffer search costs
// beside its comparisons, in the time of a plain scan's comparisons (as
// measured on screens where nearly every position is a candidate): the scan
// stopped and started again, the comparison called, its distinctive pixels
// read from rows far apart. It counts against the bound with the
// comparisons, so that a screen where the anchor agrees nearly everywhere
// and the plain scan rejects each position at once costs no more than about
// twice the plain scan in time either. (The sampled search counts its own
// work per candidate: kCandidateCost.)
constexpr int64_t kExaminedCost = 48;

// The picture's rows as 32-bit pixels (blue, green, red, 0), each made when
// first asked for: compared with the rows a display server keeps so, a run
// of pixels at a time.
class Picture32 {
 public:
  explicit Picture32(const View& picture)
      : m_picture(picture), m_rows(static_cast<size_t>(std::max(picture.height, 0)), nullptr) {}
  const uint8_t* Row(int32_t j) {
    const uint8_t* row = m_rows[static_cast<size_t>(j)];
    return row != nullptr ? row : Make(j);
  }

 private:
  const uint8_t* Make(int32_t j) {
    const int64_t rowBytes = 4 * int64_t{m_picture.width};
    if (m_pixels.empty()) m_pixels.assign(static_cast<size_t>(m_picture.height * rowBytes), 0);
    uint8_t* row = m_pixels.data() + j * rowBytes;
    const uint8_t* from = m_picture.Row(j);
    for (int32_t i = 0; i < m_picture.width; ++i) std::memcpy(row + 4 * i, from + 3 * i, 3);
    m_rows[static_cast<size_t>(j)] = row;
    return row;
  }

  const View& m_picture;
  std::vector<uint8_t> m_pixels;
  // Each picture row once made, else null.
  std::vector<const uint8_t*> m_rows;
};

// What a search has spent at the positions it passed, in comparisons, and
// the least a plain scan spends on the same positions: one comparison at
// each, and at a position compared further, every pixel of its order up to
// the first that disagrees. Keeping the one within twice the other is what
// makes the search never cost more than twice a plain scan.
struct Spending {
  int64_t spent = 0;
  int64_t plain = 0;
  // Twice the plain scan's least cost less what was spent: never below 0.
  int64_t Slack() const { return 2 * plain - spent; }
};

// Compares the picture at a position where it fits and its anchor agrees.
// Two orders take turns, one comparison each: the plain order (the picture's
// memory order, bottom row first, each row from the left) and the
// distinctive pixels (the pixel where the last comparison failed, then the
// probes). Whichever meets a disagreeing pixel first ends the comparison, so
// a position never costs more than twice what a plain scan spends on it, and
// on a screen where near matches keep failing at one pixel the distinctive
// order rejects them at once. Once the distinctive pixels are used up, the
// plain order goes on a row at a time.
class Verifier {
 public:
  Verifier(const View& buffer, const View& picture, const ChannelLimits& limits, const Plan& plan)
      : m_buffer(buffer),
        m_picture(picture),
        m_limits(limits),
        m_plan(plan),
        m_kernels(ActiveKernels()) {}

  // The scan already found `anchor` agreeing at this position, and `second`
  // too unless it is null. The plain order passes over both, and the
  // distinctive pixels that it has already compared.
  bool At(int32_t x, int32_t y, const Spot& anchor, const Spot* second) {
    return m_picture32 != nullptr ? AtOf<4>(x, y, anchor, second) : AtOf<3>(x, y, anchor, second);
  }
  // At, over rows of `Stride` bytes a pixel: 3, or 4 for 32-bit rows.
  template <int Stride>
  bool AtOf(int32_t x, int32_t y, const Spot& anchor, const Spot* second) {
    const int32_t w = m_picture.width;
    const int32_t h = m_picture.height;
    // Pixels compared here and by the scan, and how far the plain order has
    // come; the distinctive order has had `distinctive` turns.
    int64_t cost = second != nullptr ? 2 : 1;
    int64_t plain = 0;
    int64_t distinctive = cost;
    CountSearch(cost);
    // The plain order's place: row `memoryRow` of the picture's memory (its
    // bottom row first), pixel i; mine and theirs point at that row.
    int32_t memoryRow = 0;
    int32_t i = 0;
    m_left = x;
    const uint8_t* mine = Mine<Stride>(y + h - 1);
    if (mine == nullptr) return false;
    const uint8_t* theirs = Theirs<Stride>(h - 1);
    // Where the distinctive pixels keep failing to find the differing pixel
    // before the plain order does, they only add work: they then take part
    // at one position in kRetryDistinctive, to notice when they pay again.
    const bool useDistinctive = m_distinctiveScore > -kDistinctiveScoreRange ||
                                ++m_positionsWithout % kRetryDistinctive == 0;
    const int listed = useDistinctive ? (m_hasLearned ? 1 : 0) + m_plan.probeCount : 0;
    int next = 0;
    m_failedFirst = false;
    // Pixel by pixel while distinctive pixels remain, and for the first few
    // of the plain order: most near matches fail there, before a run pays off.
    while (next < listed || plain < kSinglePixels) {
      if (plain < distinctive || next == listed) {
        const int32_t j = h - 1 - memoryRow;
        ++plain;
        // The pixels the scan compared agree: the plain order passes them at no cost.
        const bool known = (i == anchor.i && j == anchor.j) ||
                           (second != nullptr && i == second->i && j == second->j);
        if (!known) {
          ++cost;
          CountSearch(1);
          if (!PixelAgrees(mine + Stride * static_cast<int64_t>(i),
                           theirs + Stride * static_cast<int64_t>(i))) {
            m_failedFirst = plain == 1;
            if (listed > 0)
              m_distinctiveScore = std::max(m_distinctiveScore - 1, -kDistinctiveScoreRange);
            return Fail(i, j, cost, plain);
          }
        }
        if (++i == w) {
          i = 0;
          if (++memoryRow == h) return Pass(cost, plain);
          mine = Mine<Stride>(y + h - 1 - memoryRow);
          if (mine == nullptr) return false;
          theirs = Theirs<Stride>(h - 1 - memoryRow);
        }
      } else {
        const Spot& spot =
            m_hasLearned && next == 0 ? m_learned : m_plan.probes[next - (m_hasLearned ? 1 : 0)];
        ++next;
        ++distinctive;
        // A pixel the plain order has compared already agrees.
        if (static_cast<int64_t>(h - 1 - spot.j) * w + spot.i < plain) continue;
        ++cost;
        CountSearch(1);
        // The plain scan has compared `plain` pixels and not yet the one that disagrees.
        const uint8_t* row = Mine<Stride>(y + spot.j);
        if (row == nullptr) return false;
        if (!m_limits.Agree(row + Stride * static_cast<int64_t>(spot.i), spot.bytes)) {
          m_distinctiveScore = std::min(m_distinctiveScore + 8, kDistinctiveScoreRange);
          return Fail(spot.i, spot.j, cost, plain + 1);
        }
      }
    }
    // The rest of the plain order, a run of pixels at a time.
    for (;;) {
      const int32_t run = w - i;
      const uint8_t* a = mine + Stride * static_cast<int64_t>(i);
      const uint8_t* b = theirs + Stride * static_cast<int64_t>(i);
      if (!RunAgrees<Stride>(a, b, run)) {
        const int32_t k = FirstDisagreeing<Stride>(a, b, run);
        plain += k + 1;
        cost += k + 1;
        CountSearch(k + 1);
        return Fail(i + k, h - 1 - memoryRow, cost, plain);
      }
      plain += run;
      cost += run;
      CountSearch(run);
      i = 0;
      if (++memoryRow == h) return Pass(cost, plain);
      mine = Mine<Stride>(y + h - 1 - memoryRow);
      if (mine == nullptr) return false;
      theirs = Theirs<Stride>(h - 1 - memoryRow);
    }
  }
  // Buffer rows filled on demand: each row is asked for before the
  // comparisons first read it. Null: every row holds its pixels.
  void FillRowsFrom(TBDRowSupply* rows) { m_rows = rows; }
  // Rows the supply keeps as 32-bit pixels: the comparisons read them
  // there, against the picture's 32-bit rows, and fill nothing. Not for a
  // picture with a transparent colour.
  void ReadRows32From(TBDRowSupply* rows, Picture32* picture) {
    m_rows = rows;
    m_picture32 = picture;
  }
  // True when a row could not be filled: the last comparison ended without
  // an answer and the search must give up.
  bool RowsGone() const { return m_rowsGone; }
  // Positions a scan passed over, at `perPosition` comparisons each.
  void Passed(int64_t positions, int perPosition) {
    CountSearch(positions * perPosition);
    Credit(positions, perPosition);
  }
  // The same for positions whose comparisons were counted as they were made.
  void Credit(int64_t positions, int perPosition) { Charge(positions * perPosition, positions); }
  // Comparisons spent, and the plain scan's least cost, counted elsewhere.
  void Charge(int64_t spent, int64_t plain) {
    m_spending.spent += spent;
    m_spending.plain += plain;
  }
  const Spending& Spent() const { return m_spending; }
  // Comparisons spent at positions where the anchor agreed.
  int64_t SpentOnCandidates() const { return m_onCandidates; }
  // True when the last comparison failed at the first pixel of the plain order.
  bool FailedFirst() const { return m_failedFirst; }
  // The pixel where the last comparison failed, and how many positions it
  // has turned down since; null while none failed.
  const Spot* Learned() const { return m_hasLearned ? &m_learned : nullptr; }
  int64_t LearnedRejects() const { return m_learnedRejects; }
  // Counts the rejects afresh, for a new stretch of the buffer.
  void ForgetRejects() { m_learnedRejects = 0; }

 private:
  // The position's pixels in buffer row `row`, from its column m_left,
  // filled first where rows are filled on demand. Null, and the rows are
  // gone, when the row cannot be had.
  template <int Stride>
  const uint8_t* Mine(int32_t row) {
    if constexpr (Stride == 4) {
      // Where each row lies, as the supply first tells it.
      if (m_rows32.empty()) m_rows32.assign(static_cast<size_t>(m_buffer.height), nullptr);
      const uint8_t*& start = m_rows32[static_cast<size_t>(row)];
      if (start == nullptr) start = m_rows->Row32(row);
      if (start == nullptr) {
        m_rowsGone = true;
        return nullptr;
      }
      return start + 4 * static_cast<int64_t>(m_left);
    } else {
      if (m_rows != nullptr && !m_rows->Need(row, row, m_left, m_left + m_picture.width)) {
        m_rowsGone = true;
        return nullptr;
      }
      return m_buffer.Row(row) + 3 * static_cast<int64_t>(m_left);
    }
  }
  // Picture row j as the comparisons read it.
  template <int Stride>
  const uint8_t* Theirs(int32_t j) const {
    if constexpr (Stride == 4) {
      return m_picture32->Row(j);
    } else {
      return m_picture.Row(j);
    }
  }
  bool PixelAgrees(const uint8_t* mine, const uint8_t* theirs) const {
    return (m_picture.HasTransparent() && ValueAt(theirs) == m_picture.transparent) ||
           m_limits.Agree(mine, theirs);
  }
  template <int Stride>
  bool RunAgrees(const uint8_t* mine, const uint8_t* theirs, int32_t pixels) const {
    if (Stride == 4 || m_picture.HasTransparent()) {
      return FirstDisagreeing<Stride>(mine, theirs, pixels) < 0;
    }
    const size_t bytes = 3 * static_cast<size_t>(pixels);
    if (m_limits.exact) return std::memcmp(mine, theirs, bytes) == 0;
    // A kernel call costs more than a short run compared pixel by pixel,
    // and a run that disagrees is compared again so up to the pixel that
    // differs: the kernel only for long runs.
    if (pixels < kLeastKernelRun) return FirstDisagreeing<Stride>(mine, theirs, pixels) < 0;
    return m_kernels.runsAgree(mine, theirs, static_cast<int32_t>(bytes), m_limits.limit);
  }
  // The first of `pixels` pixels that disagrees, or -1.
  template <int Stride>
  int32_t FirstDisagreeing(const uint8_t* mine, const uint8_t* theirs, int32_t pixels) const {
    if (Stride == 4) return m_kernels.firstDisagreeing32(mine, theirs, pixels, m_limits.limit);
    for (int32_t k = 0; k < pixels; ++k, mine += 3, theirs += 3) {
      if (!PixelAgrees(mine, theirs)) return k;
    }
    return -1;
  }

  bool Pass(int64_t spent, int64_t plain) {
    Add(spent, plain);
    return true;
  }
  bool Fail(int32_t i, int32_t j, int64_t spent, int64_t plain) {
    Add(spent, plain);
    if (m_hasLearned && m_learned.i == i && m_learned.j == j) {
      ++m_learnedRejects;
      return false;
    }
    m_learned.i = i;
    m_learned.j = j;
    m_learnedRejects = 0;
    std::memcpy(m_learned.bytes, m_picture.Row(j) + 3 * static_cast<int64_t>(i), 3);
    m_hasLearned = true;
    return false;
  }
  void Add(int64_t spent, int64_t plain) {
    m_spending.spent += spent;
    m_spending.plain += plain;
    m_onCandidates += spent;
  }

  const View& m_buffer;
  const View& m_picture;
  const ChannelLimits& m_limits;
  const Plan& m_plan;
  const Kernels& m_kernels;
  TBDRowSupply* m_rows = nullptr;
  Picture32* m_picture32 = nullptr;
  std::vector<const uint8_t*> m_rows32;
  int32_t m_left = 0;  // the column of the position being compared
  bool m_rowsGone = false;
  Spot m_learned;
  bool m_hasLearned = false;
  bool m_failedFirst = false;
  int64_t m_learnedRejects = 0;
  int64_t m_onCandidates = 0;
  int m_distinctiveScore = 0;
  uint32_t m_positionsWithout = 0;
  Spending m_spending;
};

}  // namespace brellix::search
