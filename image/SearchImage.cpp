// The anchored picture search (FindPicture) and the colour search
// (FindPixel), without bad cases. The rule kept here: on any input a search
// costs at most about twice the plain scan plus a small constant. One pixel
// of the picture, the anchor (SearchPlan.h), is looked for with the row
// kernels; only where the buffer agrees with it is the picture compared, by
// the Verifier (SearchVerifier.h), whose account of spending against the
// plain scan decides every extra: a paired scan, and for an exact search the
// fallback to row hashes (SearchRowHash.cpp), taken only when what was spent
// and the hashes' whole cost together stay within twice the plain scan. Work
// per position counts as comparisons do: each candidate (a position where
// the anchor agrees) costs kExaminedCost beside its comparisons, and where
// candidates have used up the slack the rest of the row is compared in the
// plain order, which costs exactly what the plain scan spends there; so a
// screen where the anchor agrees nearly everywhere and the plain scan
// rejects each position at once costs no more than twice the plain scan in
// time as well. The set-up reads a small share of one pass over the buffer
// at most.
//
// The answer is the first position in the order of the plain rules (top row
// of positions first, each row from the left): the anchor lies in buffer row
// y + aj for the positions of row y, each row is scanned from the left, and
// the rows of a band are taken from the top once their first candidates are
// known.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "image/SearchCount.h"
#include "image/SearchKernels.h"
#include "image/SearchPlan.h"
#include "image/SearchVerifier.h"

namespace brellix::search {

namespace {

// After a near match, the next positions are looked at one by one before the
// row kernel takes over again.
constexpr int32_t kLooksAfterNearMatch = 4;
constexpr int32_t kBandRows = 16;  // at most
constexpr int32_t kGiveUp = -2;    // a row's answer that ends the search
constexpr int64_t kRejectsToPair = 16;
// A paired scan reads two pixels per position, about twice the work of the
// anchor's scan alone; a near match the pair would have passed over costs
// about as much as 256 positions of that scan.
constexpr int64_t kPositionsPerReject = 256;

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

// The positions x..lastX of row y compared in the plain order, each up to
// the first pixel that disagrees: what a plain scan spends on them. The
// first that matches, or -1; kGiveUp when told to stop. The account is
// charged the same on both sides, so it gains slack, never loses it; an
// exact row compared at once and found to differ is charged one comparison
// (the plain scan spends at least that), since finding the pixel where it
// differs would cost more than the comparison, at a branch the processor
// cannot foresee. The counting build counts every pixel compared.
int32_t PlainRestOfRow(const View& buffer, const View& picture, const ChannelLimits& limits,
                       int32_t y, int32_t x, int32_t lastX, Verifier& verifier) {
  const int32_t w = picture.width;
  const int32_t h = picture.height;
  const bool transparent = picture.HasTransparent();
  const bool wholeRows = limits.exact && !transparent;
  const uint32_t clear = picture.transparent;
  const size_t rowBytes = 3 * static_cast<size_t>(w);
  // The first pixel of a row that disagrees, or w.
  const auto firstDisagreeing = [&](const uint8_t* mine, const uint8_t* theirs) {
    for (int32_t i = 0; i < w; ++i, mine += 3, theirs += 3) {
      if (!(transparent && ValueAt(theirs) == clear) && !limits.Agree(mine, theirs)) return i;
    }
    return w;
  };
  int64_t charged = 0;
  const auto answer = [&](int32_t found) {
    verifier.Charge(charged, charged);
    return found;
  };
  for (; x <= lastX; ++x) {
    if ((x & 63) == 0 && TBDSearchStop::Requested()) return answer(kGiveUp);
    bool match = true;
    // The picture's memory order: its bottom row first, each from the left.
    for (int32_t j = h - 1; match && j >= 0; --j) {
      const uint8_t* mine = buffer.Row(y + j) + 3 * static_cast<int64_t>(x);
      const uint8_t* theirs = picture.Row(j);
      if (!wholeRows) {
        const int32_t k = firstDisagreeing(mine, theirs);
        match = k == w;
        charged += match ? w : k + 1;
        CountSearch(match ? w : k + 1);
      } else {
        match = std::memcmp(mine, theirs, rowBytes) == 0;
        charged += match ? w : 1;
#ifdef BRELLIX_COUNT_COMPARISONS
        size_t b = 0;
        while (b < rowBytes && mine[b] == theirs[b]) ++b;
        CountSearch(match ? w : static_cast<int64_t>(b / 3) + 1);
#endif
      }
    }
    if (match) return answer(x);
  }
  return answer(-1);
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
      // A candidate costs its examination beside its comparisons. Where
      // candidates have used up the slack against twice the plain scan,
      // the rest of the row goes in the plain order, which earns slack.
      if (verifier.Spent().Slack() < kExaminedCost) {
        bandPositionsPassed += positions;
        return PlainRestOfRow(buffer, picture, limits, y, x, lastX, verifier);
      }
      verifier.Charge(kExaminedCost, 0);
      CountSearch(kExaminedCost);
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
      if (TBDSearchStop::Requested()) return false;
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

}  // namespace brellix::search
