#pragma once

// Planning the anchored search (FindPicture): which pixel of the picture the
// row kernels look for, the anchor, and which few the comparisons try first,
// the probes. The rule kept here: the plan reads a small share of one pass
// over the buffer at most (colour counting on at most a 16th of its pixels,
// a sample of 512 pixels), so that a search never costs more than twice the
// plain scan plus a small constant whatever the plan chooses. A poor plan
// only makes more positions candidates; the verifier's spending rule
// (SearchVerifier.h) keeps those within the bound too.
//
// The anchor is the picture's colour that the buffer holds least often: the
// picture's rarest colours are counted, then tried against a sparse sample of
// the buffer. A plain white screen and a white picture with one odd pixel
// thus give no candidate at all, where a plain scan compares almost the whole
// picture at every position.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "image/SearchCount.h"
#include "image/SearchKernels.h"

namespace brellix::search {

constexpr int kProbes = 4;
constexpr int kSampleRows = 16;
constexpr int kSampleColumns = 32;

// A pixel of the picture and its place, top-based.
struct Spot {
  int32_t i = 0;
  int32_t j = 0;
  uint8_t bytes[3] = {0, 0, 0};
};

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

// The plan of a search of `picture` in `buffer`: the anchor of the picture's
// rarest colours that the buffer's sample holds least often, and the probes.
Plan MakePlan(const View& buffer, const View& picture, const ChannelLimits& limits);

}  // namespace brellix::search
