// The row kernels of the searches: find the first pixel of a row that a rule
// accepts, and tell whether two runs of pixels agree within a tolerance. One
// portable flavour, an SSE2 one (always there on x86-64) and an AVX2 one
// chosen at run time when the processor has it.
//
// Pixels are 3 bytes. The SSE2 scan loads 16 bytes from a pixel, 5 whole
// pixels and a byte: a pixel is accepted when all three of its bytes are, so
// the byte mask m gives the pixel mask m & m >> 1 & m >> 2 at every third
// bit. The AVX2 scan spreads 8 pixels to 32-bit lanes with a byte shuffle and
// compares whole lanes, which costs fewer instructions per pixel.
#include <atomic>
#include <bit>
#include <cstring>

#include "image/Builtins.h"
#include "image/SearchCount.h"
#include "image/SearchKernels.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#define BRELLIX_SEARCH_X86 1
#include <immintrin.h>
#else
#define BRELLIX_SEARCH_X86 0
#endif
// GCC for Windows does not align the stack to 32 bytes for AVX values that
// spill, so the Windows build keeps to SSE2.
#if BRELLIX_SEARCH_X86 && !defined(_WIN32)
#define BRELLIX_SEARCH_AVX2 1
#else
#define BRELLIX_SEARCH_AVX2 0
#endif

namespace brellix::search {

namespace {

// ---- portable ----

int32_t ScanPortable(const uint8_t* row, int32_t from, int32_t to, int32_t /*readable*/,
                     const PixelRule& rule) {
  const uint8_t* p = row + 3 * static_cast<int64_t>(from);
  for (int32_t x = from; x < to; ++x, p += 3) {
    if (rule.Accepts(p)) return x;
  }
  return -1;
}

bool RunsAgreePortable(const uint8_t* a, const uint8_t* b, int32_t bytes, const uint8_t* limit) {
  int channel = 0;
  for (int32_t k = 0; k < bytes; ++k) {
    const int d = a[k] > b[k] ? a[k] - b[k] : b[k] - a[k];
    if (d > limit[channel]) return false;
    channel = channel == 2 ? 0 : channel + 1;
  }
  return true;
}

int32_t FirstDisagreeing32Portable(const uint8_t* a, const uint8_t* b, int32_t pixels,
                                   const uint8_t* limit) {
  for (int32_t x = 0; x < pixels; ++x, a += 4, b += 4) {
    for (int k = 0; k < 3; ++k) {
      const int d = a[k] > b[k] ? a[k] - b[k] : b[k] - a[k];
      if (d > limit[k]) return x;
    }
  }
  return -1;
}

int32_t ScanPairPortable(const uint8_t* a, const uint8_t* b, int32_t from, int32_t to,
                         int32_t /*readable*/, const PixelRule& ruleA, const PixelRule& ruleB) {
  for (int32_t x = from; x < to; ++x) {
    if (ruleA.Accepts(a + 3 * static_cast<int64_t>(x)) &&
        ruleB.Accepts(b + 3 * static_cast<int64_t>(x))) {
      return x;
    }
  }
  return -1;
}

// The cache line of `ahead` at the byte where the row is being read; any
// null `ahead` is left alone.
inline void ReadAhead(const uint8_t* ahead, int64_t offset) {
  if (ahead != nullptr) BRELLIX_PREFETCH(ahead + offset);
}

template <bool Exact>
int32_t PairHitsPortableOf(const uint8_t* row, int32_t count, const uint64_t* marked,
                           int32_t* columns, const uint8_t* ahead) {
  // The fold would spare no work here: each slot's bit is one look-up.
  int32_t hits = 0;
  for (int32_t c = 0; c + 1 < count; c += 2) {
    if (c % 16 == 0) ReadAhead(ahead, 4 * static_cast<int64_t>(c));
    uint32_t left = 0;
    uint32_t right = 0;
    std::memcpy(&left, row + 4 * static_cast<int64_t>(c), 4);
    std::memcpy(&right, row + 4 * static_cast<int64_t>(c) + 4, 4);
    left &= 0xffffffu;
    right &= 0xffffffu;
    const uint32_t slot = Exact ? ExactPairSlot(left, right) : TolerantPairSlot(left, right);
    if ((marked[slot >> 6] >> (slot & 63) & 1) != 0) columns[hits++] = c;
  }
  return hits;
}

int32_t PairHitsPortable(const uint8_t* row, int32_t count, const MarkedSlots& marked, bool exact,
                         int32_t* columns, const uint8_t* ahead) {
  return exact ? PairHitsPortableOf<true>(row, count, marked.bits, columns, ahead)
               : PairHitsPortableOf<false>(row, count, marked.bits, columns, ahead);
}

constexpr Kernels kPortable{"portable",        ScanPortable,     ScanPairPortable,
                            RunsAgreePortable, PairHitsPortable, FirstDisagreeing32Portable};

#if BRELLIX_SEARCH_X86

// ---- SSE2 ----

// 16 bytes of a 3-byte pattern, starting with channel `phase`.
__m128i Pattern16(const uint8_t* channels, int phase) {
  alignas(16) uint8_t bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = channels[(phase + i) % 3];
  return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
}

// Pixel mask (bits 0, 3, ..., 12) of the 5 whole pixels of a 16-byte load.
template <bool Exact>
inline uint32_t Hits16(const uint8_t* p, __m128i low, __m128i high) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i ok;
  if constexpr (Exact) {
    ok = _mm_cmpeq_epi8(a, low);
  } else {
    // Both differences saturate to 0 exactly when low <= a <= high.
    const __m128i out = _mm_or_si128(_mm_subs_epu8(low, a), _mm_subs_epu8(a, high));
    ok = _mm_cmpeq_epi8(out, _mm_setzero_si128());
  }
  const auto m = static_cast<uint32_t>(_mm_movemask_epi8(ok));
  return m & (m >> 1) & (m >> 2) & 0x1249u;
}

template <bool Exact>
int32_t ScanSse2(const uint8_t* row, int32_t from, int32_t to, int32_t readable,
                 const PixelRule& rule) {
  const __m128i low = Pattern16(rule.low, 0);
  const __m128i high = Pattern16(rule.high, 0);
  int32_t x = from;
  const uint8_t* p = row + 3 * static_cast<int64_t>(x);
  // Four loads, 20 pixels, per step while the last load stays readable.
  while (x + 20 <= to && 3 * static_cast<int64_t>(x) + 61 <= readable) {
    const uint32_t h0 = Hits16<Exact>(p, low, high);
    const uint32_t h1 = Hits16<Exact>(p + 15, low, high);
    const uint32_t h2 = Hits16<Exact>(p + 30, low, high);
    const uint32_t h3 = Hits16<Exact>(p + 45, low, high);
    if ((h0 | h1 | h2 | h3) != 0) {
      if (h0 != 0) return x + BRELLIX_LOWEST_BIT(h0) / 3;
      if (h1 != 0) return x + 5 + BRELLIX_LOWEST_BIT(h1) / 3;
      if (h2 != 0) return x + 10 + BRELLIX_LOWEST_BIT(h2) / 3;
      return x + 15 + BRELLIX_LOWEST_BIT(h3) / 3;
    }
    x += 20;
    p += 60;
  }
  while (x + 5 <= to && 3 * static_cast<int64_t>(x) + 16 <= readable) {
    const uint32_t h = Hits16<Exact>(p, low, high);
    if (h != 0) return x + BRELLIX_LOWEST_BIT(h) / 3;
    x += 5;
    p += 15;
  }
  return ScanPortable(row, x, to, readable, rule);
}

int32_t ScanSse2Any(const uint8_t* row, int32_t from, int32_t to, int32_t readable,
                    const PixelRule& rule) {
  return rule.exact ? ScanSse2<true>(row, from, to, readable, rule)
                    : ScanSse2<false>(row, from, to, readable, rule);
}

template <bool Exact>
int32_t ScanPairSse2(const uint8_t* a, const uint8_t* b, int32_t from, int32_t to, int32_t readable,
                     const PixelRule& ruleA, const PixelRule& ruleB) {
  const __m128i lowA = Pattern16(ruleA.low, 0);
  const __m128i highA = Pattern16(ruleA.high, 0);
  const __m128i lowB = Pattern16(ruleB.low, 0);
  const __m128i highB = Pattern16(ruleB.high, 0);
  int32_t x = from;
  while (x + 5 <= to && 3 * static_cast<int64_t>(x) + 16 <= readable) {
    const int64_t at = 3 * static_cast<int64_t>(x);
    const uint32_t h = Hits16<Exact>(a + at, lowA, highA) & Hits16<Exact>(b + at, lowB, highB);
    if (h != 0) return x + BRELLIX_LOWEST_BIT(h) / 3;
    x += 5;
  }
  return ScanPairPortable(a, b, x, to, readable, ruleA, ruleB);
}

int32_t ScanPairSse2Any(const uint8_t* a, const uint8_t* b, int32_t from, int32_t to,
                        int32_t readable, const PixelRule& ruleA, const PixelRule& ruleB) {
  return ruleA.exact ? ScanPairSse2<true>(a, b, from, to, readable, ruleA, ruleB)
                     : ScanPairSse2<false>(a, b, from, to, readable, ruleA, ruleB);
}

// Nonzero bytes where |a - b| exceeds the limit.
inline __m128i Over16(const uint8_t* a, const uint8_t* b, __m128i limit) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  const __m128i d = _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x));
  return _mm_subs_epu8(d, limit);
}

inline bool AllZero(__m128i v) {
  return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xffff;
}

bool RunsAgreeSse2(const uint8_t* a, const uint8_t* b, int32_t bytes, const uint8_t* limit) {
  // A load at byte 16 * i starts with channel i % 3.
  const __m128i t0 = Pattern16(limit, 0);
  const __m128i t1 = Pattern16(limit, 1);
  const __m128i t2 = Pattern16(limit, 2);
  int32_t k = 0;
  for (; k + 48 <= bytes; k += 48) {
    const __m128i over =
        _mm_or_si128(_mm_or_si128(Over16(a + k, b + k, t0), Over16(a + k + 16, b + k + 16, t1)),
                     Over16(a + k + 32, b + k + 32, t2));
    if (!AllZero(over)) return false;
  }
  if (k + 16 <= bytes) {
    if (!AllZero(Over16(a + k, b + k, t0))) return false;
    k += 16;
    if (k + 16 <= bytes) {
      if (!AllZero(Over16(a + k, b + k, t1))) return false;
      k += 16;
    }
  }
  // The rest starts on a pixel again only when k is a multiple of 3.
  int channel = k % 3;
  for (; k < bytes; ++k) {
    const int d = a[k] > b[k] ? a[k] - b[k] : b[k] - a[k];
    if (d > limit[channel]) return false;
    channel = channel == 2 ? 0 : channel + 1;
  }
  return true;
}

constexpr Kernels kSse2{"sse2",        ScanSse2Any,      ScanPairSse2Any,
                        RunsAgreeSse2, PairHitsPortable, FirstDisagreeing32Portable};

#endif  // BRELLIX_SEARCH_X86

#if BRELLIX_SEARCH_AVX2

// ---- AVX2 ----

#define BRELLIX_AVX2 __attribute__((target("avx2")))

BRELLIX_AVX2 __m256i Pattern32(const uint8_t* channels, int phase) {
  alignas(32) uint8_t bytes[32];
  for (int i = 0; i < 32; ++i) bytes[i] = channels[(phase + i) % 3];
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
}

// Eight pixels (24 bytes) spread to eight 32-bit lanes B, G, R, 0: two
// 16-byte loads, 12 bytes of each used, and one in-lane byte shuffle.
BRELLIX_AVX2 inline __m256i Lanes8(const uint8_t* p, __m256i spread) {
  const __m256i v = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 12),
                                        reinterpret_cast<const __m128i*>(p));
  return _mm256_shuffle_epi8(v, spread);
}

// All ones in the lanes of the pixels the rule accepts.
template <bool Exact>
BRELLIX_AVX2 inline __m256i Accepted8(const uint8_t* p, __m256i spread, __m256i low, __m256i high) {
  const __m256i pixels = Lanes8(p, spread);
  if constexpr (Exact) return _mm256_cmpeq_epi32(pixels, low);
  // Both differences saturate to 0 exactly when low <= byte <= high.
  const __m256i out =
      _mm256_or_si256(_mm256_subs_epu8(low, pixels), _mm256_subs_epu8(pixels, high));
  return _mm256_cmpeq_epi32(out, _mm256_setzero_si256());
}

BRELLIX_AVX2 inline uint32_t LaneMask(__m256i accepted) {
  return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(accepted)));
}

// The pixel lanes of a rule's bounds, and the shuffle that spreads pixels to lanes.
struct LaneRule {
  __m256i spread;
  __m256i low;
  __m256i high;

  BRELLIX_AVX2 explicit LaneRule(const PixelRule& rule)
      : spread(_mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1,
                                3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1)),
        low(_mm256_set1_epi32(static_cast<int>(ValueAt(rule.low)))),
        high(_mm256_set1_epi32(static_cast<int>(ValueAt(rule.high)))) {}
};

// The first pixel in [from, to) that the rule accepts, every pixel compared.
template <bool Exact>
BRELLIX_AVX2 int32_t ScanLanesAvx2(const uint8_t* row, int32_t from, int32_t to, int32_t readable,
                                   const PixelRule& rule, const LaneRule& lanes) {
  const __m256i spread = lanes.spread;
  const __m256i low = lanes.low;
  const __m256i high = lanes.high;
  int32_t x = from;
  const uint8_t* p = row + 3 * static_cast<int64_t>(x);
  // Four groups, 32 pixels, per step; the last group reads 28 bytes.
  while (x + 32 <= to && 3 * static_cast<int64_t>(x) + 100 <= readable) {
    const __m256i a0 = Accepted8<Exact>(p, spread, low, high);
    const __m256i a1 = Accepted8<Exact>(p + 24, spread, low, high);
    const __m256i a2 = Accepted8<Exact>(p + 48, spread, low, high);
    const __m256i a3 = Accepted8<Exact>(p + 72, spread, low, high);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(a0, a1), _mm256_or_si256(a2, a3));
    if (!_mm256_testz_si256(any, any)) {
      if (const uint32_t m = LaneMask(a0)) return x + BRELLIX_LOWEST_BIT(m);
      if (const uint32_t m = LaneMask(a1)) return x + 8 + BRELLIX_LOWEST_BIT(m);
      if (const uint32_t m = LaneMask(a2)) return x + 16 + BRELLIX_LOWEST_BIT(m);
      return x + 24 + BRELLIX_LOWEST_BIT(LaneMask(a3));
    }
    x += 32;
    p += 96;
  }
  while (x + 8 <= to && 3 * static_cast<int64_t>(x) + 28 <= readable) {
    if (const uint32_t m = LaneMask(Accepted8<Exact>(p, spread, low, high))) {
      return x + BRELLIX_LOWEST_BIT(m);
    }
    x += 8;
    p += 24;
  }
  return ScanSse2<Exact>(row, x, to, readable, rule);
}

// A stretch of pixels whose bytes one look for the key byte covers: 42
// pixels are 126 of the 128 bytes looked at.
constexpr int32_t kStretchPixels = 42;
constexpr int32_t kStretchLookBytes = 128;

// True when one of the 128 bytes from p lies in [low, high] (low == high
// for an exact rule).
template <bool Exact>
BRELLIX_AVX2 inline bool HoldsByte128(const uint8_t* p, __m256i low, __m256i high) {
  const auto within = [low, high](const uint8_t* q) BRELLIX_AVX2 {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    if constexpr (Exact) return _mm256_cmpeq_epi8(v, low);
    return _mm256_cmpeq_epi8(_mm256_max_epu8(_mm256_min_epu8(v, high), low), v);
  };
  const __m256i any = _mm256_or_si256(_mm256_or_si256(within(p), within(p + 32)),
                                      _mm256_or_si256(within(p + 64), within(p + 96)));
  return !_mm256_testz_si256(any, any);
}

template <bool Exact>
BRELLIX_AVX2 int32_t ScanAvx2(const uint8_t* row, int32_t from, int32_t to, int32_t readable,
                              const PixelRule& rule) {
  const LaneRule lanes(rule);
  int32_t x = from;
  if (rule.keyChannel >= 0) {
    // A pixel the rule accepts holds a byte within the key channel's bounds,
    // so a stretch without one is passed over after a cheap look at its raw
    // bytes.
    const __m256i keyLow = _mm256_set1_epi8(static_cast<char>(rule.low[rule.keyChannel]));
    const __m256i keyHigh = _mm256_set1_epi8(static_cast<char>(rule.high[rule.keyChannel]));
    int32_t looked = 0;
    int32_t held = 0;
    while (x + kStretchPixels <= to &&
           3 * static_cast<int64_t>(x) + kStretchLookBytes <= readable) {
      ++looked;
      if (HoldsByte128<Exact>(row + 3 * static_cast<int64_t>(x), keyLow, keyHigh)) {
        const int32_t hit = ScanLanesAvx2<Exact>(row, x, x + kStretchPixels, readable, rule, lanes);
        if (hit >= 0) return hit;
        // Where most stretches hold the byte, the look only adds work.
        if (++held * 4 > looked && looked >= 8) break;
      }
      x += kStretchPixels;
    }
  }
  return ScanLanesAvx2<Exact>(row, x, to, readable, rule, lanes);
}

BRELLIX_AVX2 int32_t ScanAvx2Any(const uint8_t* row, int32_t from, int32_t to, int32_t readable,
                                 const PixelRule& rule) {
  return rule.exact ? ScanAvx2<true>(row, from, to, readable, rule)
                    : ScanAvx2<false>(row, from, to, readable, rule);
}

template <bool Exact>
BRELLIX_AVX2 int32_t ScanPairAvx2(const uint8_t* a, const uint8_t* b, int32_t from, int32_t to,
                                  int32_t readable, const PixelRule& ruleA,
                                  const PixelRule& ruleB) {
  const LaneRule lanesA(ruleA);
  const LaneRule lanesB(ruleB);
  const __m256i spread = lanesA.spread;
  int32_t x = from;
  while (x + 8 <= to && 3 * static_cast<int64_t>(x) + 28 <= readable) {
    const int64_t at = 3 * static_cast<int64_t>(x);
    const __m256i both =
        _mm256_and_si256(Accepted8<Exact>(a + at, spread, lanesA.low, lanesA.high),
                         Accepted8<Exact>(b + at, spread, lanesB.low, lanesB.high));
    if (const uint32_t m = LaneMask(both)) return x + BRELLIX_LOWEST_BIT(m);
    x += 8;
  }
  return ScanPairSse2<Exact>(a, b, x, to, readable, ruleA, ruleB);
}

BRELLIX_AVX2 int32_t ScanPairAvx2Any(const uint8_t* a, const uint8_t* b, int32_t from, int32_t to,
                                     int32_t readable, const PixelRule& ruleA,
                                     const PixelRule& ruleB) {
  return ruleA.exact ? ScanPairAvx2<true>(a, b, from, to, readable, ruleA, ruleB)
                     : ScanPairAvx2<false>(a, b, from, to, readable, ruleA, ruleB);
}

BRELLIX_AVX2 inline __m256i Over32(const uint8_t* a, const uint8_t* b, __m256i limit) {
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
  const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
  const __m256i d = _mm256_or_si256(_mm256_subs_epu8(x, y), _mm256_subs_epu8(y, x));
  return _mm256_subs_epu8(d, limit);
}

BRELLIX_AVX2 bool RunsAgreeAvx2(const uint8_t* a, const uint8_t* b, int32_t bytes,
                                const uint8_t* limit) {
  // Loads at bytes 0, 32 and 64 of each 96 start with channels 0, 2 and 1.
  const __m256i t0 = Pattern32(limit, 0);
  const __m256i t2 = Pattern32(limit, 2);
  const __m256i t1 = Pattern32(limit, 1);
  int32_t k = 0;
  for (; k + 96 <= bytes; k += 96) {
    const __m256i over = _mm256_or_si256(
        _mm256_or_si256(Over32(a + k, b + k, t0), Over32(a + k + 32, b + k + 32, t2)),
        Over32(a + k + 64, b + k + 64, t1));
    if (!_mm256_testz_si256(over, over)) return false;
  }
  // k is a multiple of 96, so the rest starts with channel 0.
  return RunsAgreeSse2(a + k, b + k, bytes - k, limit);
}

// The slots of four pairs of 32-bit pixels, each in the low half of its
// 64-bit lane: ExactPairSlot or TolerantPairSlot side by side.
template <bool Exact>
BRELLIX_AVX2 inline __m256i PairSlotsAvx2(__m256i pixels) {
  pixels = _mm256_and_si256(pixels, _mm256_set1_epi32(0xffffff));
  if constexpr (Exact) {
    const __m256i factors = _mm256_setr_epi32(
        static_cast<int>(0x9e3779b1u), static_cast<int>(0x85ebca77u), static_cast<int>(0x9e3779b1u),
        static_cast<int>(0x85ebca77u), static_cast<int>(0x9e3779b1u), static_cast<int>(0x85ebca77u),
        static_cast<int>(0x9e3779b1u), static_cast<int>(0x85ebca77u));
    const __m256i products = _mm256_mullo_epi32(pixels, factors);
    return _mm256_srli_epi32(_mm256_xor_si256(products, _mm256_srli_epi64(products, 32)), 20);
  } else {
    const __m256i levels = _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(pixels, 6), _mm256_set1_epi32(0x3)),
                        _mm256_and_si256(_mm256_srli_epi32(pixels, 12), _mm256_set1_epi32(0xc))),
        _mm256_and_si256(_mm256_srli_epi32(pixels, 18), _mm256_set1_epi32(0x30)));
    return _mm256_and_si256(_mm256_or_si256(levels, _mm256_srli_epi64(levels, 26)),
                            _mm256_set1_epi64x(0xfff));
  }
}

// Eight pairs (16 pixels) a step: their slots computed side by side, then
// each looked up in the bitmap.
template <bool Exact>
BRELLIX_AVX2 int32_t PairHitsAvx2Of(const uint8_t* row, int32_t count, const MarkedSlots& marked,
                                    int32_t* columns, const uint8_t* ahead) {
  // Most pairs are told that their slot is not marked eight at a time, by
  // byte look-ups of the fold in a register; only the others read the bits.
  const __m256i filter =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(marked.folded)));
  const __m128i byteShift = _mm_cvtsi32_si128(marked.foldShift + 3);
  const __m128i bitShift = _mm_cvtsi32_si128(marked.foldShift);
  const __m256i bitOf = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2,
                                         4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i lowByte = _mm256_set1_epi32(0xff);
  const uint64_t* bits = marked.bits;
  alignas(32) uint32_t slots[8];
  int32_t hits = 0;
  int32_t c = 0;
  for (; c + 16 <= count; c += 16) {
    const uint8_t* p = row + 4 * static_cast<int64_t>(c);
    ReadAhead(ahead, 4 * static_cast<int64_t>(c));
    const __m256i first =
        PairSlotsAvx2<Exact>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    const __m256i second =
        PairSlotsAvx2<Exact>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)));
    // Low halves of the lanes together, in the order of the pairs.
    const __m256i joined = _mm256_unpacklo_epi64(_mm256_shuffle_epi32(first, 0x08),
                                                 _mm256_shuffle_epi32(second, 0x08));
    const __m256i ordered = _mm256_permute4x64_epi64(joined, 0xd8);
    // The folded bit's byte and its bit in the byte.
    const __m256i foldedByte = _mm256_shuffle_epi8(
        filter, _mm256_and_si256(_mm256_srl_epi32(ordered, byteShift), _mm256_set1_epi32(15)));
    const __m256i bit = _mm256_shuffle_epi8(
        bitOf, _mm256_and_si256(_mm256_srl_epi32(ordered, bitShift), _mm256_set1_epi32(7)));
    const __m256i folds = _mm256_and_si256(_mm256_and_si256(foldedByte, bit), lowByte);
    uint32_t maybe = ~static_cast<uint32_t>(_mm256_movemask_ps(
                         _mm256_castsi256_ps(_mm256_cmpeq_epi32(folds, _mm256_setzero_si256())))) &
                     0xffu;
    if (maybe == 0) continue;
    _mm256_store_si256(reinterpret_cast<__m256i*>(slots), ordered);
    for (; maybe != 0; maybe &= maybe - 1) {
      const int k = std::countr_zero(maybe);
      const uint32_t slot = slots[k];
      if ((bits[slot >> 6] >> (slot & 63) & 1) != 0) columns[hits++] = c + 2 * k;
    }
  }
  const int32_t rest =
      PairHitsPortableOf<Exact>(row + 4 * static_cast<int64_t>(c), count - c, bits, columns + hits,
                                ahead != nullptr ? ahead + 4 * static_cast<int64_t>(c) : nullptr);
  for (int32_t k = hits; k < hits + rest; ++k) columns[k] += c;
  return hits + rest;
}

BRELLIX_AVX2 int32_t PairHitsAvx2(const uint8_t* row, int32_t count, const MarkedSlots& marked,
                                  bool exact, int32_t* columns, const uint8_t* ahead) {
  return exact ? PairHitsAvx2Of<true>(row, count, marked, columns, ahead)
               : PairHitsAvx2Of<false>(row, count, marked, columns, ahead);
}

BRELLIX_AVX2 int32_t FirstDisagreeing32Avx2(const uint8_t* a, const uint8_t* b, int32_t pixels,
                                            const uint8_t* limit) {
  // The unused byte's bound is 255: it never counts.
  const uint32_t limits =
      uint32_t{limit[0]} | uint32_t{limit[1]} << 8 | uint32_t{limit[2]} << 16 | 0xff000000u;
  const __m256i bound = _mm256_set1_epi32(static_cast<int32_t>(limits));
  int32_t x = 0;
  for (; x + 8 <= pixels; x += 8) {
    const __m256i over =
        Over32(a + 4 * static_cast<int64_t>(x), b + 4 * static_cast<int64_t>(x), bound);
    // A byte over its limit is not zero: four mask bits a pixel.
    const uint32_t agreeing = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(over, _mm256_setzero_si256())));
    if (agreeing != ~uint32_t{0}) return x + std::countr_zero(~agreeing) / 4;
  }
  const int32_t rest = FirstDisagreeing32Portable(
      a + 4 * static_cast<int64_t>(x), b + 4 * static_cast<int64_t>(x), pixels - x, limit);
  return rest < 0 ? -1 : x + rest;
}

constexpr Kernels kAvx2{"avx2",        ScanAvx2Any,  ScanPairAvx2Any,
                        RunsAgreeAvx2, PairHitsAvx2, FirstDisagreeing32Avx2};

#endif  // BRELLIX_SEARCH_AVX2

struct Registry {
  const Kernels* list[3] = {&kPortable, nullptr, nullptr};
  int count = 1;
  Registry() {
#if BRELLIX_SEARCH_X86
    list[count++] = &kSse2;
#endif
#if BRELLIX_SEARCH_AVX2
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) list[count++] = &kAvx2;
#endif
  }
};

const Registry& TheRegistry() {
  static const Registry registry;
  return registry;
}

std::atomic<const Kernels*> g_chosen{nullptr};

}  // namespace

const Kernels* const* AvailableKernels(int& count) {
  count = TheRegistry().count;
  return TheRegistry().list;
}

const Kernels& ActiveKernels() {
  if (const Kernels* chosen = g_chosen.load(std::memory_order_relaxed)) return *chosen;
  const Registry& registry = TheRegistry();
  return *registry.list[registry.count - 1];
}

void UseKernels(const Kernels* kernels) {
  g_chosen.store(kernels, std::memory_order_relaxed);
}

#ifdef BRELLIX_COUNT_COMPARISONS
ComparisonCount& Comparisons() {
  thread_local ComparisonCount count;
  return count;
}
#endif

}  // namespace brellix::search
