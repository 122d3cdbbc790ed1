/*
 * Carries SIGTERM and SIGINT from the signal handler through a pipe to a socket notifier, which
 * emits QuitRequested from the event loop. The pipe's ends are global because a signal handler
 * receives no object.
 */
#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

#include "app/QuitSignals.h"

namespace brellix {

namespace {

// The pipe's ends; -1 while none is installed. The signal handler writes.
int g_writeEnd = -1;
int g_readEnd = -1;

void OnQuitSignal(int) {
  // write() may change errno under the code the signal interrupted.
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds a request: dropping this one loses nothing.
  if (g_writeEnd >= 0) {
    [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

TQuitSignals::TQuitSignals(QObject* parent) : QObject(parent) {}

TQuitSignals::~TQuitSignals() {
  if (g_writeEnd < 0) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  // Default handling returns before the pipe closes, so no later signal writes to a closed
  // descriptor.
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  ::close(g_writeEnd);
  ::close(g_readEnd);
  g_writeEnd = g_readEnd = -1;
}

bool TQuitSignals::Install() {
  if (g_writeEnd >= 0) return false;  // one per process
  int ends[2];
  // Non-blocking, so a full pipe cannot stall the handler and the draining read ends once the pipe
  // is empty.
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  g_readEnd = ends[0];
  g_writeEnd = ends[1];
  auto* notifier = new QSocketNotifier(g_readEnd, QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] {
    char bytes[16];
    // Signals that arrived together are drained into one QuitRequested.
    while (::read(g_readEnd, bytes, sizeof bytes) > 0) {
    }
    emit QuitRequested();
  });
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

}  // namespace brellix
