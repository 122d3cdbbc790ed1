#include "platform/PixelRows.h"

#include <bit>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define BRELLIX_X86_ROWS 1
#endif

namespace brellix::platform {

namespace {

// B, G, R, X -> B, G, R for one row.
void CopyRow32Portable(const uint8_t* __restrict src, uint8_t* __restrict dst, int32_t count) {
  int32_t x = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Four pixels (16 bytes in) make three words (12 bytes out).
    for (; x + 4 <= count; x += 4, src += 16, dst += 12) {
      uint32_t p0, p1, p2, p3;
      std::memcpy(&p0, src, 4);
      std::memcpy(&p1, src + 4, 4);
      std::memcpy(&p2, src + 8, 4);
      std::memcpy(&p3, src + 12, 4);
      const uint32_t w0 = (p0 & 0x00ffffffu) | (p1 << 24);
      const uint32_t w1 = ((p1 >> 8) & 0x0000ffffu) | (p2 << 16);
      const uint32_t w2 = ((p2 >> 16) & 0x000000ffu) | (p3 << 8);
      std::memcpy(dst, &w0, 4);
      std::memcpy(dst + 4, &w1, 4);
      std::memcpy(dst + 8, &w2, 4);
    }
  }
  for (; x < count; ++x, src += 4, dst += 3) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
  }
}

#ifdef BRELLIX_X86_ROWS
// The same with one byte shuffle per four pixels: 16 bytes in, 12 out. Each
// store is 16 bytes wide and overlaps the next one; the row's last pixels go
// one by one so that no store passes the row's end.
__attribute__((target("ssse3"))) void CopyRow32Shuffle(const uint8_t* __restrict src,
                                                       uint8_t* __restrict dst, int32_t count) {
  const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int32_t x = 0;
  for (; x + 6 <= count; x += 4, src += 16, dst += 12) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_shuffle_epi8(in, pack));
  }
  CopyRow32Portable(src, dst, count - x);
}

// Eight pixels per step: the in-lane shuffle packs the four pixels of each
// 16-byte half into its low 12 bytes, a cross-lane permutation of 32-bit
// words joins the halves into 24 bytes, and one 32-byte store, overlapped by
// the next one, writes them.
__attribute__((target("avx2"))) void CopyRow32Avx2(const uint8_t* __restrict src,
                                                   uint8_t* __restrict dst, int32_t count) {
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                        1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  int32_t x = 0;
  // A store covers 10 2/3 pixels: it stays in the row while 11 remain.
  for (; x + 11 <= count; x += 8, src += 32, dst += 24) {
    const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(in, pack), join);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), packed);
  }
  CopyRow32Shuffle(src, dst, count - x);
}
#endif

}  // namespace

RowCopy CopyRow32() {
#ifdef BRELLIX_X86_ROWS
  static const RowCopy chosen = __builtin_cpu_supports("avx2")    ? &CopyRow32Avx2
                                : __builtin_cpu_supports("ssse3") ? &CopyRow32Shuffle
                                                                  : &CopyRow32Portable;
  return chosen;
#else
  return &CopyRow32Portable;
#endif
}

}  // namespace brellix::platform
