#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace brellix::platform {

// A changed rectangle of the screen, in screen pixels.
struct DamageRect {
  int64_t X = 0;
  int64_t Y = 0;
  int64_t Width = 0;
  int64_t Height = 0;
};

// The changes a screen service has heard of, for its damage questions (see
// IScreenCapture::DamageStamp). Every look that brings changes counts one
// generation; a stamp is the generation current when it was taken. The log
// keeps the latest looks only: a stamp older than its first entry has no
// answer, and neither has one it never gave. Not thread-safe: the owner
// guards it.
class DamageLog {
 public:
  // The current generation: a stamp, never 0.
  uint64_t Stamp() const { return m_generation; }
  // One look with changes in these rectangles; an empty list changes
  // nothing.
  void Add(const std::vector<DamageRect>& rects);
  // One look after which any pixel may have changed.
  void AddEverything();
  // Every stamp given so far answers "changed" from now on.
  void Forget();
  // True only when no logged change since `stamp` touches the rectangle.
  bool UnchangedSince(uint64_t stamp, int64_t left, int64_t top, int64_t width,
                      int64_t height) const;

 private:
  struct Entry {
    uint64_t Generation = 0;
    bool Everything = false;
    std::vector<DamageRect> Rects;
  };
  void Push(Entry entry);

  uint64_t m_generation = 1;
  uint64_t m_oldestAnswerable = 1;
  std::deque<Entry> m_entries;
};

}  // namespace brellix::platform
