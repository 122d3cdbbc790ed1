// Planning the anchored search: the picture's colours counted, the rarest
// tried against a sample of the buffer (SearchPlan.h). Set-up work only: at
// most a 16th of the buffer's pixels and a fixed few, counted as such.
#include <algorithm>
#include <cstring>

#include "image/SearchCount.h"
#include "image/SearchPlan.h"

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

}  // namespace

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

}  // namespace brellix::search
