#pragma once

// A row supply for the searches over rows filled on demand: the searched
// buffer starts as one poison colour, and each request copies that part of
// the source into it. It counts the pixels it filled and can refuse after a
// number of requests, as a screen whose grab is gone. It may also offer the
// rows as 32-bit pixels, as a screen keeps them, their unused byte set.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "image/BitmapData.h"

namespace brellix::test {

class FillingRows : public TBDRowSupply {
 public:
  // `target` becomes the size of `source`, every pixel `poison`.
  FillingRows(const TBDBitmapData& source, TBDBitmapData& target, uint32_t poison,
              bool offerWords = false)
      : m_source(source),
        m_target(target),
        m_filled(static_cast<size_t>(source.Width()) * source.Height(), 0) {
    if (offerWords) {
      for (int32_t y = 0; y < source.Height(); ++y) {
        for (int32_t x = 0; x < source.Width(); ++x) {
          const uint32_t value = source.PixelAt(x, y);
          m_words.insert(m_words.end(),
                         {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                          static_cast<uint8_t>(value >> 16), 0xee});
        }
      }
    }
    target.SetSize(source.Width(), source.Height());
    for (int32_t y = 0; y < target.Height(); ++y) {
      uint8_t* row = target.Bits() + static_cast<int64_t>(y) * target.LineBytes();
      for (int32_t x = 0; x < target.Width(); ++x) {
        row[3 * x] = static_cast<uint8_t>(poison);
        row[3 * x + 1] = static_cast<uint8_t>(poison >> 8);
        row[3 * x + 2] = static_cast<uint8_t>(poison >> 16);
      }
    }
  }

  bool Need(int32_t First, int32_t Last, int32_t Left, int32_t Right) override {
    if (m_refuseAfter >= 0 && m_requests >= m_refuseAfter) return false;
    ++m_requests;
    const int32_t width = m_source.Width();
    const int32_t height = m_source.Height();
    First = std::max(First, 0);
    Last = std::min(Last, height - 1);
    Left = std::max(Left, 0);
    Right = std::min(Right, width);
    for (int32_t y = First; y <= Last && Left < Right; ++y) {
      const int64_t offset = static_cast<int64_t>(height - 1 - y) * m_source.LineBytes() + 3 * Left;
      std::memcpy(m_target.Bits() + offset, m_source.Bits() + offset,
                  3 * static_cast<size_t>(Right - Left));
      for (int32_t x = Left; x < Right; ++x) {
        uint8_t& filled = m_filled[static_cast<size_t>(y) * width + x];
        m_filledPixels += filled == 0 ? 1 : 0;
        filled = 1;
      }
    }
    return true;
  }

  // Counted as a request, as Need is: a refusing supply has lost its rows.
  const uint8_t* Row32(int32_t Row) override {
    if (m_words.empty() || Row < 0 || Row >= m_source.Height()) return nullptr;
    if (m_refuseAfter >= 0 && m_requests >= m_refuseAfter) return nullptr;
    ++m_requests;
    return m_words.data() + 4 * static_cast<size_t>(Row) * m_source.Width();
  }

  void RefuseAfter(int requests) { m_refuseAfter = requests; }
  int64_t FilledPixels() const { return m_filledPixels; }

 private:
  const TBDBitmapData& m_source;
  TBDBitmapData& m_target;
  std::vector<uint8_t> m_filled;
  std::vector<uint8_t> m_words;
  int64_t m_filledPixels = 0;
  int m_requests = 0;
  int m_refuseAfter = -1;
};

}  // namespace brellix::test
