#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace brellix {

// One thread that runs the searches handed to it, one at a time, for as long
// as it exists: a click tick hands its search over without the cost of
// starting a thread (and of the new thread's first touches of its stack and
// of the allocator's per-thread state) every time. The thread starts with the
// first search.
class TSearchThread {
 public:
  TSearchThread() = default;
  // Waits for the search in progress (its owner tells it to stop first) and
  // ends the thread.
  ~TSearchThread();
  TSearchThread(const TSearchThread&) = delete;
  TSearchThread& operator=(const TSearchThread&) = delete;

  // Runs `search` on the thread. Only while the thread is idle: the owner
  // waits (Wait) for one search before it hands over the next.
  void Run(std::function<void()> search);
  // Waits until the search handed over last has ended.
  void Wait();
  // True from Run until that search has ended.
  bool Busy();

 private:
  void Loop();

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::function<void()> m_search;
  bool m_busy = false;
  bool m_quit = false;
  std::thread m_thread;
};

}  // namespace brellix
