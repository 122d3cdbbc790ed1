#pragma once

// A count of the pixel comparisons the searches make, for the tests that
// hold them to a plain scan's count. Only a build with
// BRELLIX_COUNT_COMPARISONS (brellix_image_counted) keeps it; in the product
// the counting compiles to nothing.
//
// A comparison is one pixel of the buffer held against one pixel of the
// picture or against a rule, whatever the width of the vectors that do it: a
// scan that finds its first accepted pixel at x counts the positions up to
// and including x, a run of pixels compared at once counts the pixels up to
// and including the first that disagrees. Work at the positions that is not
// a comparison counts with them, in comparisons of about the same time:
// the whole-buffer picture search counts each candidate position it
// examines as kExaminedCost (SearchVerifier.h), the search over rows each
// slot it looks up as one and each candidate position it gathers as
// kCandidateCost. Set-up work (colour counting, sampling, choosing the
// anchor, hashing) counts apart.

#include <cstdint>

namespace brellix::search {

struct ComparisonCount {
  int64_t setUp = 0;   // before and beside the positions: plan, sample, hashes
  int64_t search = 0;  // at the positions: scans and verifications
};

#ifdef BRELLIX_COUNT_COMPARISONS
// The counts of this thread since the last reset.
ComparisonCount& Comparisons();
inline void CountSetUp(int64_t n) {
  Comparisons().setUp += n;
}
inline void CountSearch(int64_t n) {
  Comparisons().search += n;
}
#else
inline void CountSetUp(int64_t) {}
inline void CountSearch(int64_t) {}
#endif

}  // namespace brellix::search
