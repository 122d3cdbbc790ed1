#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace brellix::platform {

// The rule of a screen service that keeps its grabs (shared memory, say)
// for a search to read from another thread: no grab, capture or release of
// a kept grab while a search may still read it. A search holds a Reading
// for as long as it may read; every grab, capture and release holds a
// Writing, which first tells every reader to stop (through the reader's own
// stop flag) and then waits until none is left. A reader that comes while a
// Writing is held waits for it, and then finds the grab it wanted gone.
class KeptGrabGuard {
 public:
  class Reading {
   public:
    // A null guard (a service that keeps no grabs) guards nothing.
    Reading(KeptGrabGuard* guard, std::atomic<bool>& stop);
    ~Reading();
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

   private:
    KeptGrabGuard* m_guard;
    std::atomic<bool>* m_stop;
  };

  class Writing {
   public:
    explicit Writing(KeptGrabGuard& guard);
    ~Writing();
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;

   private:
    KeptGrabGuard& m_guard;
  };

  KeptGrabGuard() = default;
  // A copy of a service keeps grabs of its own: it gets a guard of its own.
  KeptGrabGuard(const KeptGrabGuard&) {}
  KeptGrabGuard& operator=(const KeptGrabGuard&) { return *this; }

  // Tells every reader to stop and waits until none is left, without keeping
  // new readers out: for a service whose kept grab goes away on a thread of
  // its own (a stream's buffers taken back), where waiting for a Writing
  // could wait for that very thread. The service first makes sure that a new
  // reader finds the grab gone.
  void StopReaders();

  // Readers right now; for tests.
  int Readers();

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::atomic<bool>*> m_readers;
  // The thread that holds the Writing, and how deeply (a grab may call
  // another public grab of the same service).
  std::thread::id m_writer;
  int m_depth = 0;
};

}  // namespace brellix::platform
