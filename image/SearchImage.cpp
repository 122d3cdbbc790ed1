// The picture search without bad cases. One pixel of the picture, the anchor,
// is looked for with the row kernels; only where the buffer agrees with it is
// the picture compared, the plain order and a few distinctive pixels taking
// turns (Verifier), so that no position costs more than twice what a plain
// scan spends on it, and the set-up reads a small share of one pass over the
// buffer at most.
//
// The anchor is the picture's colour that the buffer holds least often: the
// picture's rarest colours are counted, then tried against a sparse sample of
// the buffer. A plain white screen and a white picture with one odd pixel
// thus give no candidate at all, where a plain scan compares almost the whole
// picture at every position.
//
// The answer is the first position in the order of the plain rules (top row
// of positions first, each row from the left): the anchor lies in buffer row
// y + aj for the positions of row y, each row is scanned from the left, and
// the rows of a band are taken from the top once their first candidates are
// known.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "image/Builtins.h"
#include "image/SearchCount.h"
#include "image/SearchKernels.h"

namespace brellix::search {

namespace {

constexpr int kTableSlots = 2048;  // a power of two, twice kMaxColours
constexpr int kMaxColours = 1024;
// The picture's colours are counted on at most this many of its pixels, and
// on no more than a sixteenth of the buffer's (but a few hundred on any
// buffer): a grid of them on a larger picture.
constexpr int64_t kMostCountedPixels = 65536;
constexpr int64_t kLeastCountedPixels = 256;
constexpr int kCandidates = 24;
constexpr int kProbes = 4;
// After a near match, the next positions are looked at one by one before the
// row kernel takes over again.
constexpr int32_t kLooksAfterNearMatch = 4;
// A comparison goes pixel by pixel for at least this many pixels of the
// plain order before it compares runs of pixels.
constexpr int64_t kSinglePixels = 12;
// The distinctive pixels score 8 for each near match they reject first and
// lose 1 for each the plain order rejects first while they take part, within
// this range; at its bottom they are left out.
constexpr int kDistinctiveScoreRange = 64;
constexpr uint32_t kRetryDistinctive = 16;
constexpr int kSampleRows = 16;
constexpr int kSampleColumns = 32;
constexpr int32_t kBandRows = 16;  // at most
constexpr int32_t kGiveUp = -2;    // a row's answer that ends the search
constexpr int64_t kRejectsToPair = 16;
// A paired scan reads two pixels per position, about twice the work of the
// anchor's scan alone; a near match the pair would have passed over costs
// about as much as 256 positions of that scan.
constexpr int64_t kPositionsPerReject = 256;

// A pixel of the picture and its place, top-based.
struct Spot {
  int32_t i = 0;
  int32_t j = 0;
  uint8_t bytes[3] = {0, 0, 0};
};

struct ColourEntry {
  uint32_t value = 0;
  int32_t count = 0;
  Spot spot;
};

// The distinct colours of the picture with how often each occurs, up to
// kMaxColours of them: a picture with more has rare colours enough.
class ColourTable {
 public:
  ColourTable() { std::memset(m_slots, 0xff, sizeof m_slots); }

  // The entry of `value`, added with `spot` when new; null when the table is full.
  ColourEntry* Find(uint32_t value, const Spot& spot) {
    uint32_t slot = (value * 2654435761u) >> 21;  // 11 bits: kTableSlots
    for (;; slot = (slot + 1) & (kTableSlots - 1)) {
      const uint16_t index = m_slots[slot];
      if (index == kEmpty) break;
      if (m_entries[index].value == value) return &m_entries[index];
    }
    if (m_count == kMaxColours) return nullptr;
    m_slots[slot] = static_cast<uint16_t>(m_count);
    ColourEntry& entry = m_entries[m_count++];
    entry.value = value;
    entry.count = 0;
    entry.spot = spot;
    return &entry;
  }
  int Count() const { return m_count; }
  ColourEntry* Entries() { return m_entries; }

 private:
  static constexpr uint16_t kEmpty = 0xffff;
  uint16_t m_slots[kTableSlots];
  ColourEntry m_entries[kMaxColours];
  int m_count = 0;
};

// Counts the picture's colours: every pixel of a picture up to `budget`
// pixels, a grid of about `budget` pixels of a larger one. Transparent pixels
// agree everywhere and are left out.
void CountColours(const View& picture, int64_t budget, ColourTable& table) {
  int32_t stepX = 1;
  int32_t stepY = 1;
  const int64_t pixels = static_cast<int64_t>(picture.width) * picture.height;
  if (pixels > budget) {
    // Steps of about sqrt(pixels / budget) both ways; each a little larger
    // when the picture is much longer one way than the other.
    int64_t step = 1;
    while (step * step * budget < pixels) ++step;
    stepX = static_cast<int32_t>(std::min<int64_t>(step, picture.width));
    stepY = static_cast<int32_t>(std::min<int64_t>(step, picture.height));
    while (((picture.width + stepX - 1) / stepX) * int64_t{(picture.height + stepY - 1) / stepY} >
           budget) {
      if (stepX < picture.width) ++stepX;
      if (stepY < picture.height) ++stepY;
    }
  }
  CountSetUp(((picture.width + stepX - 1) / stepX) * int64_t{(picture.height + stepY - 1) / stepY});
  for (int32_t j = 0; j < picture.height; j += stepY) {
    const uint8_t* row = picture.Row(j);
    ColourEntry* last = nullptr;
    for (int32_t i = 0; i < picture.width; i += stepX) {
      const uint8_t* p = row + 3 * static_cast<int64_t>(i);
      const uint32_t value = ValueAt(p);
      if (value == picture.transparent) continue;
      // Runs of one colour cost no look-up.
      if (last == nullptr || last->value != value) {
        Spot spot;
        spot.i = i;
        spot.j = j;
        std::memcpy(spot.bytes, p, 3);
        last = table.Find(value, spot);
        if (last == nullptr) return;
      }
      ++last->count;
    }
  }
}

// The first pixel of the picture that is not transparent, if any, in its
// memory order (bottom row first): a plain scan compares at least as many at
// the first position.
bool FindOpaque(const View& picture, Spot& spot) {
  for (int32_t j = picture.height - 1; j >= 0; --j) {
    const uint8_t* row = picture.Row(j);
    for (int32_t i = 0; i < picture.width; ++i) {
      CountSearch(1);
      if (ValueAt(row + 3 * static_cast<int64_t>(i)) != picture.transparent) {
        spot.i = i;
        spot.j = j;
        std::memcpy(spot.bytes, row + 3 * static_cast<int64_t>(i), 3);
        return true;
      }
    }
  }
  return false;
}

// A sparse sample of the buffer, rows and columns spread evenly.
struct BufferSample {
  uint8_t bytes[kSampleRows * kSampleColumns][3];
  int count = 0;

  explicit BufferSample(const View& buffer) {
    const int rows = std::min<int32_t>(buffer.height, kSampleRows);
    const int columns = std::min<int32_t>(buffer.width, kSampleColumns);
    for (int r = 0; r < rows; ++r) {
      const uint8_t* row = buffer.Row(
          static_cast<int32_t>((2 * r + 1) * static_cast<int64_t>(buffer.height) / (2 * rows)));
      for (int c = 0; c < columns; ++c) {
        const int64_t x = (2 * c + 1) * static_cast<int64_t>(buffer.width) / (2 * columns);
        std::memcpy(bytes[count++], row + 3 * x, 3);
      }
    }
    CountSetUp(count);
  }
  // How many sampled pixels the rule accepts, counting no further than `stop`.
  int Hits(const PixelRule& rule, int stop) const {
    int hits = 0;
    int k = 0;
    for (; k < count && hits <= stop; ++k) hits += rule.Accepts(bytes[k]) ? 1 : 0;
    CountSetUp(k);
    return hits;
  }

  // The channel of the rule whose bounds the sampled bytes, of any channel,
  // lie within least often, when no more than one in 128 of them do: a scan
  // then passes over most stretches of a row after a look for such a byte.
  // -1 when every channel's bounds are common.
  int RareChannel(const PixelRule& rule) const {
    int seen[3] = {0, 0, 0};
    CountSetUp(3 * int64_t{count});
    for (int k = 0; k < count; ++k) {
      for (int c = 0; c < 3; ++c) {
        for (int b = 0; b < 3; ++b) {
          seen[c] += bytes[k][b] >= rule.low[c] && bytes[k][b] <= rule.high[c] ? 1 : 0;
        }
      }
    }
    const int rarest = static_cast<int>(std::min_element(seen, seen + 3) - seen);
    return 128 * seen[rarest] <= 3 * count ? rarest : -1;
  }
};

// The anchor and the probes: the picture's pixels least likely to agree with
// the buffer, most distinctive first.
struct Plan {
  Spot anchor;
  Spot probes[kProbes];
  int probeCount = 0;
  int keyChannel = -1;  // of the anchor's rule (BufferSample::RareChannel)
  bool opaque = true;   // false: every pixel of the picture is transparent
};

Plan MakePlan(const View& buffer, const View& picture, const ChannelLimits& limits) {
  Plan plan;
  ColourTable table;
  const int64_t bufferPixels = static_cast<int64_t>(buffer.width) * buffer.height;
  CountColours(picture, std::clamp(bufferPixels / 16, kLeastCountedPixels, kMostCountedPixels),
               table);
  if (table.Count() == 0) {
    // Every counted pixel is transparent; a grid may have missed the others.
    plan.opaque = FindOpaque(picture, plan.anchor);
    return plan;
  }
  ColourEntry* entries = table.Entries();
  const int candidates = std::min(table.Count(), kCandidates);
  std::partial_sort(entries, entries + candidates, entries + table.Count(),
                    [](const ColourEntry& a, const ColourEntry& b) { return a.count < b.count; });

  // Score the rarest colours by how much of the buffer's sample they agree
  // with; the picture's order breaks ties.
  const BufferSample sample(buffer);
  int hits[kCandidates] = {};
  int order[kCandidates] = {};
  // The kProbes + 1 lowest scores so far, ascending: a colour that scores
  // worse than all of them needs no exact count.
  int best[kProbes + 1];
  int bestCount = 0;
  int scored = 0;
  for (int k = 0; k < candidates; ++k, ++scored) {
    // Once kProbes + 1 colours agree with none of the sample, no later (and
    // more common) colour can rank before them.
    if (bestCount == kProbes + 1 && best[kProbes] == 0) break;
    const int stop = bestCount == kProbes + 1 ? best[kProbes] : sample.count;
    hits[k] = sample.Hits(PixelRule::Around(entries[k].spot.bytes, limits), stop);
    order[k] = k;
    // Insert into the kept scores, dropping the worst when they are full.
    int at = 0;
    if (bestCount < kProbes + 1) {
      at = bestCount++;
    } else if (hits[k] < best[kProbes]) {
      at = kProbes;
    } else {
      continue;
    }
    for (; at > 0 && best[at - 1] > hits[k]; --at) best[at] = best[at - 1];
    best[at] = hits[k];
  }
  std::stable_sort(order, order + scored, [&](int a, int b) { return hits[a] < hits[b]; });
  plan.anchor = entries[order[0]].spot;
  plan.keyChannel = sample.RareChannel(PixelRule::Around(plan.anchor.bytes, limits));
  for (int k = 1; k < scored && plan.probeCount < kProbes; ++k) {
    plan.probes[plan.probeCount++] = entries[order[k]].spot;
  }
  return plan;
}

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

// The rows of a band, taken together: rows from the top run backwards in
// memory, which the processor's prefetch does not follow well, so a band is
// read forwards (its lowest row first) where that costs nothing extra. At
// most a 64th of the rows, so that what a band reads beyond the first answer
// stays a small share of one pass over the buffer.
int32_t BandRows(int32_t rows) {
  return std::clamp(rows / 64, 1, kBandRows);
}

// The first answer in the order of rows 0..lastRow, top row first, where
// `firstInRow(y)` gives the first answer of row y or -1: each band's rows
// are taken from its lowest up, and the band's highest row with an answer
// wins.
template <typename FirstInRow>
bool FirstInBands(int32_t lastRow, const FirstInRow& firstInRow, int32_t& X, int32_t& Y) {
  X = -1;
  Y = -1;
  const int32_t bandRows = BandRows(lastRow + 1);
  for (int32_t bandTop = 0; bandTop <= lastRow; bandTop += bandRows) {
    const int32_t bandLast = std::min(lastRow, bandTop + bandRows - 1);
    for (int32_t y = bandLast; y >= bandTop; --y) {
      // A stop asked for by another thread ends the search with no answer.
      if (TBDSearchStop::Requested()) {
        X = -1;
        Y = -1;
        return false;
      }
      const int32_t x = firstInRow(y);
      if (x >= 0) {
        X = x;
        Y = y;
      }
    }
    if (Y >= 0) return true;
  }
  return false;
}

// What the row hashes cost from position row `firstRow` to the end, in
// comparisons: each buffer row hashed once across, every window rolled on
// by two pixels, the picture's rows hashed and a match confirmed.
int64_t RowHashCost(const View& buffer, const View& picture, int32_t firstRow) {
  const int64_t positions = int64_t{buffer.width} - picture.width + 1;
  const int64_t pixels = int64_t{picture.width} * picture.height;
  return (int64_t{buffer.height} - firstRow) * (picture.width + 2 * positions) + 2 * pixels;
}

}  // namespace

bool FindPicture(const View& buffer, const View& picture, const ChannelLimits& limits, int32_t& X,
                 int32_t& Y) {
  X = -1;
  Y = -1;
  const Plan plan = MakePlan(buffer, picture, limits);
  if (!plan.opaque) {
    // Transparent pixels agree with anything: the first position wins.
    X = 0;
    Y = 0;
    return true;
  }
  if (limits.never) return false;  // the anchor agrees nowhere

  const Kernels& kernels = ActiveKernels();
  Verifier verifier(buffer, picture, limits, plan);
  PixelRule rule = PixelRule::Around(plan.anchor.bytes, limits);
  rule.keyChannel = static_cast<int8_t>(plan.keyChannel);
  const int32_t lastX = buffer.width - picture.width;
  const int32_t lastY = buffer.height - picture.height;
  // An exact search whose near matches cost more than row hashes over the
  // rest of the buffer goes over to them, when what it has spent and the
  // hashes together still stay within twice a plain scan.
  const bool canHash = limits.exact && !picture.HasTransparent();
  int32_t hashFrom = -1;
  // Where the pixel at which near matches fail turns down enough of them,
  // the scan looks for it together with the anchor, so that such positions
  // are passed over in the scan itself. Near matches cluster (a toolbar, a
  // patterned area), so this is judged afresh for every band of rows: a
  // dense stretch does not make the rest of the screen pay for a pair. A
  // pair costs two comparisons at every position, which a plain scan may
  // answer with one; so a pair is taken only while the search has slack
  // against twice the plain scan, and dropped when a position it let through
  // fails at the plain order's first pixel.
  Spot second;
  PixelRule secondRule;
  bool paired = false;
  int64_t bandPositionsPassed = 0;
  const int32_t positions = lastX + 1;
  const auto anchorsOf = [&](int32_t y) {
    return buffer.Row(y + plan.anchor.j) + 3 * static_cast<int64_t>(plan.anchor.i);
  };
  // The first position of row y that agrees, or -1, kGiveUp, from the row's
  // first position where the anchor agrees (-1: none).
  const auto restOfRow = [&](int32_t y, int32_t firstHit) -> int32_t {
    const uint8_t* anchors = anchorsOf(y);
    verifier.Credit(firstHit < 0 ? positions : firstHit, 1);
    bool afterNearMatch = false;
    for (int32_t x = firstHit; x >= 0 && x < positions; ++x) {
      const int perPosition = paired ? 2 : 1;
      const uint8_t* seconds =
          paired ? buffer.Row(y + second.j) + 3 * static_cast<int64_t>(second.i) : nullptr;
      // The row's first hit was found by the anchor alone, before this band
      // may have taken a pair: its second pixel is not known to agree.
      const bool fromFirstHit = x == firstHit;
      int32_t hit = fromFirstHit ? x : -1;
      if (hit < 0 && afterNearMatch) {
        // The few positions after a near match are looked at here: where
        // near matches are dense, a kernel call for each costs more.
        const int32_t from = x;
        for (const int32_t end = std::min(positions, x + kLooksAfterNearMatch); x < end; ++x) {
          if (rule.Accepts(anchors + 3 * static_cast<int64_t>(x)) &&
              (!paired || secondRule.Accepts(seconds + 3 * static_cast<int64_t>(x)))) {
            hit = x;
            break;
          }
        }
        verifier.Passed(x - from, perPosition);
      }
      if (hit < 0 && x < positions) {
        if (paired) {
          const int32_t readable = buffer.lineBytes - 3 * std::max(plan.anchor.i, second.i);
          hit = kernels.scanPair(anchors, seconds, x, positions, readable, rule, secondRule);
        } else {
          hit = kernels.scan(anchors, x, positions, buffer.lineBytes - 3 * plan.anchor.i, rule);
        }
        verifier.Passed((hit < 0 ? positions : hit) - x, perPosition);
      }
      if (hit < 0) break;
      x = hit;
      afterNearMatch = true;
      if (verifier.At(x, y, plan.anchor, paired && !fromFirstHit ? &second : nullptr)) return x;
      if (paired && verifier.FailedFirst()) paired = false;
      if (canHash && verifier.SpentOnCandidates() > RowHashCost(buffer, picture, y) &&
          verifier.Spent().spent + RowHashCost(buffer, picture, y) <= 2 * verifier.Spent().plain) {
        return kGiveUp;
      }
      // Pair only where near matches are dense enough to pay for the
      // second look at every pixel.
      if (verifier.LearnedRejects() >=
              kRejectsToPair + (bandPositionsPassed + x) / kPositionsPerReject &&
          verifier.Spent().Slack() >= 1) {
        const Spot* learned = verifier.Learned();
        if (!paired || learned->i != second.i || learned->j != second.j) {
          second = *learned;
          secondRule = PixelRule::Around(second.bytes, limits);
          paired = true;
        }
      }
    }
    bandPositionsPassed += positions;
    return -1;
  };
  // Each band twice: its rows from the lowest up (forwards in memory), each
  // up to its first position where the anchor agrees, which is all of most
  // rows; then from the top, each row on from there, so that the first
  // position that agrees ends the search and no near match below it is paid
  // for.
  const int32_t bandRows = BandRows(lastY + 1);
  int32_t firstHits[kBandRows];
  for (int32_t bandTop = 0; bandTop <= lastY; bandTop += bandRows) {
    const int32_t bandLast = std::min(lastY, bandTop + bandRows - 1);
    bandPositionsPassed = 0;
    paired = false;
    verifier.ForgetRejects();
    for (int32_t y = bandLast; y >= bandTop; --y) {
      const int32_t hit =
          kernels.scan(anchorsOf(y), 0, positions, buffer.lineBytes - 3 * plan.anchor.i, rule);
      CountSearch(hit < 0 ? positions : hit);
      firstHits[y - bandTop] = hit;
    }
    for (int32_t y = bandTop; y <= bandLast; ++y) {
      // A stop asked for by another thread ends the search with no answer.
      if (TBDSearchStop::Requested()) return false;
      const int32_t x = restOfRow(y, firstHits[y - bandTop]);
      if (x == kGiveUp) {
        hashFrom = y;
        break;
      }
      if (x >= 0) {
        X = x;
        Y = y;
        return true;
      }
    }
    if (hashFrom >= 0) break;
  }
  return hashFrom >= 0 && !TBDSearchStop::Requested() &&
         FindPictureByRowHashes(buffer, picture, hashFrom, X, Y);
}

bool FindPixel(const View& buffer, const uint8_t* colour, const ChannelLimits& limits, int32_t& X,
               int32_t& Y) {
  X = -1;
  Y = -1;
  // A buffer without pixels (it may still count rows) holds no colour.
  if (limits.never || buffer.width <= 0 || buffer.height <= 0) return false;
  const Kernels& kernels = ActiveKernels();
  PixelRule rule = PixelRule::Around(colour, limits);
  rule.keyChannel = static_cast<int8_t>(BufferSample(buffer).RareChannel(rule));
  return FirstInBands(
      buffer.height - 1,
      [&](int32_t y) {
        const int32_t x = kernels.scan(buffer.Row(y), 0, buffer.width, buffer.lineBytes, rule);
        CountSearch(x < 0 ? buffer.width : x + 1);
        return x;
      },
      X, Y);
}

// The search over rows filled on demand.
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
namespace {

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
  // Marks with `bit` the slots where pixels that the two rules accept can
  // lie: one for the exact search, up to 64 for a tolerant one.
  void Mark(const PixelRule& left, const PixelRule& right, uint64_t bit, SlotTable& table) const {
    int64_t marked = 0;
    if (exact) {
      table.Add(ExactPairSlot(ValueAt(left.low), ValueAt(right.low)), bit);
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
        table.Add(slot, bit);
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
  anchors.common = static_cast<int32_t>(bestCommon);
}

// Every row filled into the buffer, then the anchored search over it.
bool FindInWholeGrab(const View& buffer, TBDRowSupply& rows, const View& picture,
                     const ChannelLimits& limits, int32_t& X, int32_t& Y) {
  return rows.NeedRows(0, buffer.height - 1, buffer.width) &&
         FindPicture(buffer, picture, limits, X, Y);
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

  // For each bit, the columns of the group's positions it found, ascending.
  FoundPositions found;
  // The even columns of a sampled row whose pair's slot holds anything.
  const std::unique_ptr<int32_t[]> columns(new int32_t[static_cast<size_t>(buffer.width / 2 + 1)]);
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
    // The positions whose sampled row agrees with their picture row, for
    // each row equal to the one marked.
    const auto foundAt = [&](int32_t c, uint32_t slot) {
      for (uint64_t m = table.Mask(slot) & inGroup; m != 0; m &= m - 1) {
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
          found.Add(std::countr_zero(same) + 32 * pair, x);
        }
      }
    };
    if (stride == 4) {
      // A grab fresh from the display server is far from this processor's
      // caches: the next group's sampled row is asked for while this one is
      // read, a cache line for a cache line.
      const uint8_t* next = g + 1 < groups ? rows.Row32(sampledRow(g + 1)) : nullptr;
      const int32_t hits =
          kernels.pairHits(row, buffer.width, marked, slots.exact, columns.get(), next);
      for (int32_t k = 0; k < hits; ++k) foundAt(columns[k], slotAt(row, 4, columns[k]));
    } else {
      for (int32_t c = 0; c + 1 < buffer.width; c += 2) {
        const uint32_t slot = slotAt(row, 3, c);
        if (table.Holds(slot)) foundAt(c, slot);
      }
    }
    CountSetUp(buffer.width / 2);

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
