#pragma once

// Private to the searches: what they see of a buffer, the pixel rules they
// test, and the row kernels (portable, SSE2, AVX2) that do the byte work.

#include <bit>
#include <cstdint>
#include <cstring>

#include "image/BitmapData.h"

namespace brellix::search {

// What a search may read of a buffer. A buffer that is sized but holds no
// memory (a failed allocation) is seen as an empty one.
struct View {
  int32_t width;
  int32_t height;
  int32_t lineBytes;
  const uint8_t* bits;
  uint32_t transparent;  // never a 24-bit pixel value when there is none

  explicit View(const TBDBitmapData& data)
      : width(data.Width()),
        height(data.Height()),
        lineBytes(data.LineBytes()),
        bits(data.Bits()),
        transparent(static_cast<uint32_t>(data.TransparentColor())) {
    if (width > 0 && height > 0 && !data.HasPixels()) {
      width = 0;
      height = 0;
      bits = nullptr;
    }
  }
  bool HasTransparent() const { return transparent <= 0xffffffu; }
  // First byte of the row with top-based index y.
  const uint8_t* Row(int32_t y) const {
    return bits + static_cast<int64_t>(height - 1 - y) * lineBytes;
  }
};

inline uint32_t ValueAt(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16);
}

// The base of the polynomial hash of a run of 3-byte pixels: odd, so that
// multiplying by it loses nothing modulo 2^64.
constexpr uint64_t kRunHashBase = 0x9e3779b97f4a7c15ull;
inline uint64_t HashRun(const uint8_t* p, int32_t pixels) {
  uint64_t hash = 0;
  for (int32_t i = 0; i < pixels; ++i, p += 3) hash = hash * kRunHashBase + ValueAt(p);
  return hash;
}

// One tolerance per byte of a pixel (blue, green, red), cut to 0..255: a
// channel agrees when |a - b| <= limit[channel]. `never` when a channel's
// tolerance is negative, so that no pair agrees; `exact` when every limit is 0.
struct ChannelLimits {
  uint8_t limit[3] = {0, 0, 0};
  bool never = false;
  bool exact = true;

  static ChannelLimits From(const TBDTolerance& t) {
    ChannelLimits c;
    const int32_t byChannel[3] = {t.Blue, t.Green, t.Red};
    for (int k = 0; k < 3; ++k) {
      if (byChannel[k] < 0) c.never = true;
      c.limit[k] = static_cast<uint8_t>(byChannel[k] < 0     ? 0
                                        : byChannel[k] > 255 ? 255
                                                             : byChannel[k]);
      if (c.limit[k] != 0) c.exact = false;
    }
    return c;
  }
  bool Agree(const uint8_t* a, const uint8_t* b) const {
    for (int k = 0; k < 3; ++k) {
      const int d = a[k] > b[k] ? a[k] - b[k] : b[k] - a[k];
      if (d > limit[k]) return false;
    }
    return true;
  }
};

// The pixels a row scan looks for: those whose every byte k lies in
// [low[k], high[k]]. An exact rule has low == high.
struct PixelRule {
  uint8_t low[3] = {0, 0, 0};
  uint8_t high[3] = {0, 0, 0};
  bool exact = true;
  // A channel whose bounds few bytes of the buffer lie within, or -1. A scan
  // may first look for such a byte among all bytes of a stretch of the row,
  // and pass over the stretches that hold none.
  int8_t keyChannel = -1;

  static PixelRule Around(const uint8_t* pixel, const ChannelLimits& limits) {
    PixelRule r;
    r.exact = limits.exact;
    for (int k = 0; k < 3; ++k) {
      const int v = pixel[k];
      r.low[k] = static_cast<uint8_t>(v < limits.limit[k] ? 0 : v - limits.limit[k]);
      r.high[k] = static_cast<uint8_t>(v + limits.limit[k] > 255 ? 255 : v + limits.limit[k]);
    }
    return r;
  }
  bool Accepts(const uint8_t* p) const {
    if (exact) return p[0] == low[0] && p[1] == low[1] && p[2] == low[2];
    return p[0] >= low[0] && p[0] <= high[0] && p[1] >= low[1] && p[1] <= high[1] &&
           p[2] >= low[2] && p[2] <= high[2];
  }
};

// The table slot (12 bits) of a pair of neighbouring pixels, from their
// values (blue in the lowest byte, 24 bits). The exact search's is a hash of
// both, so that near colours (the greys of a screen) fall apart; a tolerant
// search's holds the upper two bits of each channel of both, so that a
// tolerance reaches few slots.
inline uint32_t ExactPairSlot(uint32_t left, uint32_t right) {
  return (left * 0x9e3779b1u ^ right * 0x85ebca77u) >> 20;
}
inline uint32_t CoarseLevels(uint32_t value) {
  return (value >> 6 & 0x3) | (value >> 12 & 0xc) | (value >> 18 & 0x30);
}
inline uint32_t TolerantPairSlot(uint32_t left, uint32_t right) {
  return CoarseLevels(left) | CoarseLevels(right) << 6;
}

// The 4096 slot bits a sampled search looks for, and their fold onto the 128
// bits of a register: bit (slot >> foldShift) & 127 is set for each marked
// slot, so a clear folded bit tells that a pair's slot is not marked without
// reading the bits in memory. The shift chooses which of a slot's 12 bits
// the fold keeps: for a tolerant slot, 0 keeps the left pixel's levels, 5
// the right pixel's.
struct MarkedSlots {
  const uint64_t* bits = nullptr;
  int foldShift = 0;
  uint64_t folded[2] = {0, 0};

  // Folds `bits` with `shift` (0 to 6).
  void Fold(int shift) {
    foldShift = shift;
    folded[0] = folded[1] = 0;
    const uint64_t group = (uint64_t{1} << shift) - 1;
    for (uint32_t w = 0; w < 64; ++w) {
      uint64_t word = bits[w];
      if (shift == 0) {
        folded[w & 1] |= word;
        continue;
      }
      // One bucket for each group of 2^shift slots that holds any.
      while (word != 0) {
        const uint32_t b = static_cast<uint32_t>(std::countr_zero(word));
        const uint32_t bucket = ((64 * w + b) >> shift) & 127;
        folded[bucket >> 6] |= uint64_t{1} << (bucket & 63);
        const uint32_t last = b | static_cast<uint32_t>(group);
        word = last >= 63 ? 0 : word & ~((uint64_t{2} << last) - 1);
      }
    }
  }
  bool FoldHolds(uint32_t slot) const {
    const uint32_t bucket = (slot >> foldShift) & 127;
    return (folded[bucket >> 6] >> (bucket & 63) & 1) != 0;
  }
};

// The byte work of the searches, in one flavour per instruction set.
struct Kernels {
  const char* name;
  // The first pixel index in [from, to) of `row` that the rule accepts, or
  // -1. Reads no byte at or beyond `row + readable` (readable >= 3 * to).
  int32_t (*scan)(const uint8_t* row, int32_t from, int32_t to, int32_t readable,
                  const PixelRule& rule);
  // The first pixel index x in [from, to) where ruleA accepts pixel x of run
  // `a` and ruleB pixel x of run `b`, or -1: two pixels of the picture looked
  // for at once. Both rules are exact or neither. Reads no byte at or beyond
  // `a + readable` or `b + readable`.
  int32_t (*scanPair)(const uint8_t* a, const uint8_t* b, int32_t from, int32_t to,
                      int32_t readable, const PixelRule& ruleA, const PixelRule& ruleB);
  // True when every byte k of the first `bytes` bytes of a and b differs by
  // at most limit[k % 3]: two pixel runs that agree within a tolerance.
  bool (*runsAgree)(const uint8_t* a, const uint8_t* b, int32_t bytes, const uint8_t* limit);
  // The even columns c (c + 1 < count) of a row of 32-bit pixels (blue,
  // green, red, unused) whose pair of pixels c, c + 1 has its slot
  // (ExactPairSlot, or TolerantPairSlot) set in `marked.bits`, whose fold
  // must hold every marked slot, ascending, into `columns` (room for
  // count / 2); their number. `ahead`,
  // unless null, is the row read next, at least as long: its cache lines are
  // asked for while this row's are read, so that a row fresh from the display
  // server is on its way before it is read.
  int32_t (*pairHits)(const uint8_t* row, int32_t count, const MarkedSlots& marked, bool exact,
                      int32_t* columns, const uint8_t* ahead);
  // The first of `pixels` 32-bit pixels (blue, green, red, unused) of `a`
  // whose byte k (k < 3) differs from that of `b` by more than limit[k], or
  // -1: the unused byte never counts.
  int32_t (*firstDisagreeing32)(const uint8_t* a, const uint8_t* b, int32_t pixels,
                                const uint8_t* limit);
};

// The flavours this processor can run, the portable one first; `count` gets
// their number.
const Kernels* const* AvailableKernels(int& count);
// The flavour the searches use: the fastest available, unless a test chose.
const Kernels& ActiveKernels();
// Makes the searches use `kernels` (null: the fastest again). For tests that
// run every flavour; not to be called while a search runs.
void UseKernels(const Kernels* kernels);

}  // namespace brellix::search

namespace brellix::search {

// The first position of `picture` in `buffer`, in the order of positions
// (top row first, each row left to right), where every pair agrees within
// `limits` or through the picture's transparent colour. The buffer has no
// transparent colour; the picture is at least 1x1 and fits in the buffer.
bool FindPicture(const View& buffer, const View& picture, const ChannelLimits& limits, int32_t& X,
                 int32_t& Y);

// The same as FindPicture for the exact search with no transparent colour on
// either side, by row hashes: a cost that does not depend on the content.
// Only positions from row `firstRow` down are looked at.
bool FindPictureByRowHashes(const View& buffer, const View& picture, int32_t firstRow, int32_t& X,
                            int32_t& Y);

// FindPicture over a buffer whose rows `rows` fills on demand. Sampled where
// that pays (a large buffer, a picture of 16 rows or more, a small
// tolerance): else every row is filled and FindPicture searches. False with
// (-1, -1) also when a row could not be filled.
bool FindPictureInRows(const View& buffer, TBDRowSupply& rows, const View& picture,
                       const ChannelLimits& limits, int32_t& X, int32_t& Y);

// The first pixel, top row first and each row left to right, whose bytes
// agree with `colour` (blue, green, red) within `limits`.
bool FindPixel(const View& buffer, const uint8_t* colour, const ChannelLimits& limits, int32_t& X,
               int32_t& Y);

}  // namespace brellix::search
