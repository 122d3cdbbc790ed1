#include "engine/SearchThread.h"

#include <utility>

namespace brellix {

TSearchThread::~TSearchThread() {
  {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_busy; });
    m_quit = true;
  }
  m_changed.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void TSearchThread::Run(std::function<void()> search) {
  {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_busy; });
    m_search = std::move(search);
    m_busy = true;
  }
  if (!m_thread.joinable()) {
    m_thread = std::thread([this] { Loop(); });
  } else {
    m_changed.notify_all();
  }
}

void TSearchThread::Wait() {
  std::unique_lock lock(m_mutex);
  m_changed.wait(lock, [this] { return !m_busy; });
}

bool TSearchThread::Busy() {
  const std::lock_guard lock(m_mutex);
  return m_busy;
}

void TSearchThread::Loop() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [this] { return m_busy || m_quit; });
    if (m_busy) {
      // The search runs without the lock, and what it holds (a reading of
      // the screen's kept grab, say) is let go before it counts as ended.
      std::function<void()> search = std::move(m_search);
      m_search = nullptr;
      lock.unlock();
      try {
        search();
      } catch (...) {
        // Nothing may leave the thread; the search's owner sees no answer.
      }
      search = nullptr;
      lock.lock();
      m_busy = false;
      m_changed.notify_all();
    } else {
      return;
    }
  }
}

}  // namespace brellix
