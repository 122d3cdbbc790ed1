// The exact picture search by row hashes, for the screens where the anchored
// search meets too many near matches (a periodic pattern that the picture
// almost repeats everywhere). Its cost does not depend on the content: a
// rolling hash of every window of picture width in every buffer row, and per
// column a string match of the windows' hashes down the rows against the
// picture's row hashes (Knuth-Morris-Pratt), so every pixel is visited a fixed
// number of times. A hash match is confirmed row by row before it counts.
//
// Windows of one buffer row are met left to right and rows from the top, so
// a full match is found at row y + h - 1 of the buffer, before any match of a
// lower position row, and the first confirmed one is the first in order.
#include <cstring>
#include <vector>

#include "image/SearchCount.h"
#include "image/SearchKernels.h"

namespace brellix::search {

namespace {

uint64_t Power(uint64_t base, int32_t exponent) {
  uint64_t result = 1;
  for (; exponent > 0; exponent >>= 1, base *= base) {
    if (exponent & 1) result *= base;
  }
  return result;
}

}  // namespace

bool FindPictureByRowHashes(const View& buffer, const View& picture, int32_t firstRow, int32_t& X,
                            int32_t& Y) {
  X = -1;
  Y = -1;
  const int32_t w = picture.width;
  const int32_t h = picture.height;
  const int32_t lastX = buffer.width - w;
  const size_t rowBytes = 3 * static_cast<size_t>(w);

  std::vector<uint64_t> pattern(static_cast<size_t>(h));
  for (int32_t j = 0; j < h; ++j) pattern[j] = HashRun(picture.Row(j), w);
  CountSearch(int64_t{w} * h);
  // fail[i]: the longest proper prefix of pattern[0..i] that is also its suffix.
  std::vector<int32_t> fail(static_cast<size_t>(h), 0);
  for (int32_t i = 1, k = 0; i < h; ++i) {
    while (k > 0 && pattern[i] != pattern[k]) k = fail[k - 1];
    if (pattern[i] == pattern[k]) ++k;
    fail[i] = k;
  }
  const auto confirmed = [&](int32_t x, int32_t y) {
    for (int32_t j = 0; j < h; ++j) {
      CountSearch(w);
      if (std::memcmp(buffer.Row(y + j) + 3 * static_cast<int64_t>(x), picture.Row(j), rowBytes) !=
          0) {
        return false;
      }
    }
    return true;
  };

  // matched[x]: how many picture rows the windows at column x have matched
  // in the rows just above.
  std::vector<int32_t> matched(static_cast<size_t>(lastX) + 1, 0);
  const uint64_t leaving = Power(kRunHashBase, w - 1);
  for (int32_t r = firstRow; r < buffer.height; ++r) {
    const uint8_t* row = buffer.Row(r);
    CountSearch(w + 2 * (int64_t{lastX} + 1));
    uint64_t hash = HashRun(row, w);
    for (int32_t x = 0;; ++x) {
      int32_t s = matched[x];
      while (s > 0 && hash != pattern[s]) s = fail[s - 1];
      if (hash == pattern[s]) ++s;
      if (s == h) {
        if (confirmed(x, r - h + 1)) {
          X = x;
          Y = r - h + 1;
          return true;
        }
        s = fail[h - 1];
      }
      matched[x] = s;
      if (x == lastX) break;
      const uint8_t* out = row + 3 * static_cast<int64_t>(x);
      hash = (hash - ValueAt(out) * leaving) * kRunHashBase + ValueAt(out + rowBytes);
    }
  }
  return false;
}

}  // namespace brellix::search
