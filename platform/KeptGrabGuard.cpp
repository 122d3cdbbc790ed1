/*
 * Keeps readers and a writing thread apart with one mutex and one condition variable. A depth
 * above 0 holds back new readers and other writers, while the list of stop flags shows who still
 * reads. Whoever leaves wakes all waiters, since both sides wait on the same variable.
 */
#include "platform/KeptGrabGuard.h"

#include <algorithm>

namespace brellix::platform {

KeptGrabGuard::Reading::Reading(KeptGrabGuard* guard, std::atomic<bool>& stop)
    : m_guard(guard), m_stop(&stop) {
  if (m_guard == nullptr) return;
  std::unique_lock lock(m_guard->m_mutex);
  m_guard->m_changed.wait(lock, [this] { return m_guard->m_depth == 0; });
  m_guard->m_readers.push_back(m_stop);
}

KeptGrabGuard::Reading::~Reading() {
  if (m_guard == nullptr) return;
  {
    const std::lock_guard lock(m_guard->m_mutex);
    auto& readers = m_guard->m_readers;
    // Removes one entry only, so two Readings sharing a stop flag count as two.
    readers.erase(std::find(readers.begin(), readers.end(), m_stop));
  }
  m_guard->m_changed.notify_all();
}

KeptGrabGuard::Writing::Writing(KeptGrabGuard& guard) : m_guard(guard) {
  std::unique_lock lock(m_guard.m_mutex);
  const std::thread::id self = std::this_thread::get_id();
  if (m_guard.m_depth > 0 && m_guard.m_writer == self) {
    ++m_guard.m_depth;
    return;
  }
  m_guard.m_changed.wait(lock, [this] { return m_guard.m_depth == 0; });
  m_guard.m_writer = self;
  // Set before waiting for readers, as that wait releases the mutex: a new Reading then sees depth
  // 1 and stays out.
  m_guard.m_depth = 1;
  // A search that may still read is told to give up, and waited for: it
  // ends within a row of positions.
  for (std::atomic<bool>* stop : m_guard.m_readers) stop->store(true);
  m_guard.m_changed.wait(lock, [this] { return m_guard.m_readers.empty(); });
}

KeptGrabGuard::Writing::~Writing() {
  {
    const std::lock_guard lock(m_guard.m_mutex);
    // An inner Writing takes depth 2 to 1 and returns; the outermost reaches 0 and lets others in.
    if (--m_guard.m_depth > 0) return;
    m_guard.m_writer = {};
  }
  m_guard.m_changed.notify_all();
}

void KeptGrabGuard::StopReaders() {
  std::unique_lock lock(m_mutex);
  for (std::atomic<bool>* stop : m_readers) stop->store(true);
  m_changed.wait(lock, [this] { return m_readers.empty(); });
}

int KeptGrabGuard::Readers() {
  const std::lock_guard lock(m_mutex);
  return static_cast<int>(m_readers.size());
}

}  // namespace brellix::platform
