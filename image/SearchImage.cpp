// The picture search without bad cases. One pixel of the picture, the anchor,
// is looked for with the row kernels; only where the buffer agrees with it is
// the picture compared, a few other distinctive pixels first, then row by row.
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
// of the rows of a band the highest with a match wins (FirstInBands).
#include <algorithm>
#include <cstring>

#include "image/SearchKernels.h"

namespace brellix::search {

namespace {

constexpr int kTableSlots = 2048;  // a power of two, twice kMaxColours
constexpr int kMaxColours = 1024;
constexpr int64_t kFullPassPixels = 65536;
constexpr int kGridSide = 256;  // the sampling grid of a larger picture
constexpr int kCandidates = 24;
constexpr int kProbes = 4;
constexpr int kSampleRows = 16;
constexpr int kSampleColumns = 32;
constexpr int32_t kBandRows = 16;
constexpr int64_t kNearMatchRows = 65536;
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

// Counts the picture's colours: every pixel of a picture up to
// kFullPassPixels, a grid of pixels of a larger one. Transparent pixels agree
// everywhere and are left out.
void CountColours(const View& picture, ColourTable& table) {
  int32_t stepX = 1;
  int32_t stepY = 1;
  if (static_cast<int64_t>(picture.width) * picture.height > kFullPassPixels) {
    stepX = (picture.width + kGridSide - 1) / kGridSide;
    stepY = (picture.height + kGridSide - 1) / kGridSide;
  }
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

// The first pixel of the picture that is not transparent, if any.
bool FindOpaque(const View& picture, Spot& spot) {
  for (int32_t j = 0; j < picture.height; ++j) {
    const uint8_t* row = picture.Row(j);
    for (int32_t i = 0; i < picture.width; ++i) {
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
  }
  // How many sampled pixels the rule accepts, counting no further than `stop`.
  int Hits(const PixelRule& rule, int stop) const {
    int hits = 0;
    for (int k = 0; k < count && hits <= stop; ++k) hits += rule.Accepts(bytes[k]) ? 1 : 0;
    return hits;
  }

  // The channel of the rule whose bounds the sampled bytes, of any channel,
  // lie within least often, when no more than one in 128 of them do: a scan
  // then passes over most stretches of a row after a look for such a byte.
  // -1 when every channel's bounds are common.
  int RareChannel(const PixelRule& rule) const {
    int seen[3] = {0, 0, 0};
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
  CountColours(picture, table);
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

// Compares the picture at a position where it fits and its anchor agrees.
// The picture pixel where the last comparison failed is tried first the next
// time: on a screen that repeats a pattern the picture almost follows, near
// matches keep failing at the same pixel, which then rejects them at once.
class Verifier {
 public:
  Verifier(const View& buffer, const View& picture, const ChannelLimits& limits, const Plan& plan)
      : m_buffer(buffer),
        m_picture(picture),
        m_limits(limits),
        m_plan(plan),
        m_kernels(ActiveKernels()),
        m_rowBytes(3 * static_cast<size_t>(picture.width)) {}

  bool At(int32_t x, int32_t y) {
    if (m_hasLearned && !Agrees(m_learned, x, y)) {
      ++m_learnedRejects;
      return false;
    }
    for (int k = 0; k < m_plan.probeCount; ++k) {
      if (!Agrees(m_plan.probes[k], x, y)) {
        Learn(m_plan.probes[k].i, m_plan.probes[k].j);
        return false;
      }
    }
    for (int32_t j = 0; j < m_picture.height; ++j) {
      ++m_rowsCompared;
      const uint8_t* mine = m_buffer.Row(y + j) + 3 * static_cast<int64_t>(x);
      const uint8_t* theirs = m_picture.Row(j);
      bool agree = false;
      if (m_picture.HasTransparent()) {
        agree = FirstDisagreeing(mine, theirs) < 0;
      } else if (m_limits.exact) {
        agree = std::memcmp(mine, theirs, m_rowBytes) == 0;
      } else {
        agree = m_kernels.runsAgree(mine, theirs, static_cast<int32_t>(m_rowBytes), m_limits.limit);
      }
      if (!agree) {
        Learn(FirstDisagreeing(mine, theirs), j);
        return false;
      }
    }
    return true;
  }

  // Picture rows compared so far: the work spent on near matches.
  int64_t RowsCompared() const { return m_rowsCompared; }
  // The pixel where the last comparison failed, and how many positions it
  // has turned down since; null while none failed.
  const Spot* Learned() const { return m_hasLearned ? &m_learned : nullptr; }
  int64_t LearnedRejects() const { return m_learnedRejects; }
  // Counts the rejects afresh, for a new stretch of the buffer.
  void ForgetRejects() { m_learnedRejects = 0; }

 private:
  bool Agrees(const Spot& spot, int32_t x, int32_t y) const {
    const uint8_t* p = m_buffer.Row(y + spot.j) + 3 * static_cast<int64_t>(x + spot.i);
    return m_limits.Agree(p, spot.bytes);
  }

  // The first pixel of a picture row that disagrees with the buffer's, or -1;
  // transparent picture pixels agree.
  int32_t FirstDisagreeing(const uint8_t* mine, const uint8_t* theirs) const {
    for (int32_t i = 0; i < m_picture.width; ++i, mine += 3, theirs += 3) {
      if (m_picture.HasTransparent() && ValueAt(theirs) == m_picture.transparent) continue;
      if (!m_limits.Agree(mine, theirs)) return i;
    }
    return -1;
  }

  void Learn(int32_t i, int32_t j) {
    if (i < 0) return;
    m_learned.i = i;
    m_learned.j = j;
    m_learnedRejects = 0;
    std::memcpy(m_learned.bytes, m_picture.Row(j) + 3 * static_cast<int64_t>(i), 3);
    m_hasLearned = true;
  }

  const View& m_buffer;
  const View& m_picture;
  const ChannelLimits& m_limits;
  const Plan& m_plan;
  const Kernels& m_kernels;
  size_t m_rowBytes;
  Spot m_learned;
  bool m_hasLearned = false;
  int64_t m_rowsCompared = 0;
  int64_t m_learnedRejects = 0;
};

// The first answer in the order of rows 0..lastRow, top row first, where
// `firstInRow(y)` gives the first answer of row y or -1. Rows from the top
// run backwards in memory, which the processor's prefetch does not follow
// well; so they are taken in bands of kBandRows, each band read forwards (its
// lowest row first), and the band's highest row that has an answer wins.
// A row answering kGiveUp ends the search with no answer.
constexpr int32_t kGiveUp = -2;

template <typename FirstInRow>
bool FirstInBands(int32_t lastRow, const FirstInRow& firstInRow, int32_t& X, int32_t& Y) {
  for (int32_t bandTop = 0; bandTop <= lastRow; bandTop += kBandRows) {
    const int32_t bandLast = std::min(lastRow, bandTop + kBandRows - 1);
    for (int32_t y = bandLast; y >= bandTop; --y) {
      const int32_t x = TBDSearchStop::Requested() ? kGiveUp : firstInRow(y);
      if (x == kGiveUp) {
        X = -1;
        Y = -1;
        return false;
      }
      if (x >= 0) {
        X = x;
        Y = y;
      }
    }
    if (Y >= 0) return true;
  }
  X = -1;
  Y = -1;
  return false;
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
  // An exact search that spends more on near matches than a fixed amount
  // plus a share of the positions it has passed goes over to row hashes,
  // whose cost does not depend on the content.
  const bool canHash = limits.exact && !picture.HasTransparent();
  int64_t positionsPassed = 0;
  bool gaveUp = false;
  // Where the pixel at which near matches fail turns down enough of them,
  // the scan looks for it together with the anchor, so that such positions
  // are passed over in the scan itself. Near matches cluster (a toolbar, a
  // patterned area), so this is judged afresh for every band of rows: a
  // dense stretch does not make the rest of the screen pay for a pair.
  Spot second;
  PixelRule secondRule;
  bool paired = false;
  int32_t band = -1;
  int64_t bandPositionsPassed = 0;
  const int32_t positions = lastX + 1;
  // The first position of one row of positions that agrees, or -1.
  const auto firstInRow = [&](int32_t y) {
    if (y / kBandRows != band) {
      band = y / kBandRows;
      bandPositionsPassed = 0;
      paired = false;
      verifier.ForgetRejects();
    }
    const uint8_t* anchors =
        buffer.Row(y + plan.anchor.j) + 3 * static_cast<int64_t>(plan.anchor.i);
    for (int32_t x = 0; x < positions; ++x) {
      if (paired) {
        const uint8_t* seconds = buffer.Row(y + second.j) + 3 * static_cast<int64_t>(second.i);
        const int32_t readable = buffer.lineBytes - 3 * std::max(plan.anchor.i, second.i);
        x = kernels.scanPair(anchors, seconds, x, positions, readable, rule, secondRule);
      } else {
        x = kernels.scan(anchors, x, positions, buffer.lineBytes - 3 * plan.anchor.i, rule);
      }
      if (x < 0) break;
      if (verifier.At(x, y)) return x;
      if (canHash && verifier.RowsCompared() > kNearMatchRows + positionsPassed / 8) {
        gaveUp = true;
        return kGiveUp;
      }
      // Pair only where near matches are dense enough to pay for the
      // second look at every pixel.
      if (verifier.LearnedRejects() >=
          kRejectsToPair + (bandPositionsPassed + x) / kPositionsPerReject) {
        const Spot* learned = verifier.Learned();
        if (!paired || learned->i != second.i || learned->j != second.j) {
          second = *learned;
          secondRule = PixelRule::Around(second.bytes, limits);
          paired = true;
        }
      }
    }
    positionsPassed += positions;
    bandPositionsPassed += positions;
    return -1;
  };
  if (FirstInBands(lastY, firstInRow, X, Y)) return true;
  return gaveUp && !TBDSearchStop::Requested() && FindPictureByRowHashes(buffer, picture, X, Y);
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
        return kernels.scan(buffer.Row(y), 0, buffer.width, buffer.lineBytes, rule);
      },
      X, Y);
}

}  // namespace brellix::search
