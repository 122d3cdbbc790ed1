// Compiler-specific hints behind one portable face. GCC and clang get their
// builtins unchanged (macros, so that the generated code is exactly what the
// builtins give); MSVC gets its intrinsic or the standard library's
// equivalent; any other compiler gets a plain, correct fallback.
#pragma once

#include <bit>
#include <cstdint>

#if defined(__GNUC__) || defined(__clang__)

// Asks for the cache line at `address` ahead of its use; never faults.
#define BRELLIX_PREFETCH(address) __builtin_prefetch(address)
// The index of the lowest set bit of a 32-bit value that is not 0.
#define BRELLIX_LOWEST_BIT(bits) __builtin_ctz(bits)

#else

#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#include <intrin.h>
#define BRELLIX_PREFETCH(address) _mm_prefetch(reinterpret_cast<const char*>(address), _MM_HINT_T0)
#else
#define BRELLIX_PREFETCH(address) static_cast<void>(address)
#endif
#define BRELLIX_LOWEST_BIT(bits) std::countr_zero(static_cast<uint32_t>(bits))

#endif
