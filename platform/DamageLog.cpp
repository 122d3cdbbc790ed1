#include "platform/DamageLog.h"

#include <algorithm>
#include <utility>

namespace brellix::platform {

namespace {

// Looks kept in the log. A caller that asks about its last grab on every
// tick needs one; the rest serves callers that interleave.
constexpr size_t kLogLength = 64;
// A look with more separate changes than this keeps their bounding box.
constexpr size_t kMaxRects = 32;

bool Overlaps(const DamageRect& r, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  return r.Width > 0 && r.Height > 0 && r.X < x1 && r.X + r.Width > x0 && r.Y < y1 &&
         r.Y + r.Height > y0;
}

}  // namespace

void DamageLog::Add(const std::vector<DamageRect>& rects) {
  Entry entry;
  for (const DamageRect& r : rects) {
    if (r.Width > 0 && r.Height > 0) entry.Rects.push_back(r);
  }
  if (entry.Rects.empty()) return;
  if (entry.Rects.size() > kMaxRects) {
    DamageRect box = entry.Rects.front();
    int64_t x1 = box.X + box.Width;
    int64_t y1 = box.Y + box.Height;
    for (const DamageRect& r : entry.Rects) {
      box.X = std::min(box.X, r.X);
      box.Y = std::min(box.Y, r.Y);
      x1 = std::max(x1, r.X + r.Width);
      y1 = std::max(y1, r.Y + r.Height);
    }
    box.Width = x1 - box.X;
    box.Height = y1 - box.Y;
    entry.Rects.assign(1, box);
  }
  Push(std::move(entry));
}

void DamageLog::AddEverything() {
  Entry entry;
  entry.Everything = true;
  Push(std::move(entry));
}

void DamageLog::Forget() {
  m_entries.clear();
  ++m_generation;
  m_oldestAnswerable = m_generation;
}

void DamageLog::Push(Entry entry) {
  entry.Generation = ++m_generation;
  m_entries.push_back(std::move(entry));
  if (m_entries.size() > kLogLength) {
    // Changes up to this generation are forgotten: older stamps have no answer.
    m_oldestAnswerable = m_entries.front().Generation;
    m_entries.pop_front();
  }
}

bool DamageLog::UnchangedSince(uint64_t stamp, int64_t left, int64_t top, int64_t width,
                               int64_t height) const {
  if (stamp == 0 || width <= 0 || height <= 0) return false;
  if (stamp < m_oldestAnswerable || stamp > m_generation) return false;
  const int64_t x1 = left + width;
  const int64_t y1 = top + height;
  for (const Entry& entry : m_entries) {
    if (entry.Generation <= stamp) continue;
    if (entry.Everything) return false;
    for (const DamageRect& r : entry.Rects) {
      if (Overlaps(r, left, top, x1, y1)) return false;
    }
  }
  return true;
}

}  // namespace brellix::platform
