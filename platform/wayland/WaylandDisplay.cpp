/*
 * Connects to a Wayland compositor, binds the globals it announces and runs the event loop that
 * callers wait in. Connect makes two round trips; the registry events of the first bind the
 * objects, and the events of the outputs then fill in their WaylandOutput records. Those records
 * change only while events are dispatched, so Primary may answer differently after a call that
 * dispatches. Roundtrip is built on DispatchUntil, and a connection that has failed stays failed.
 */
#include "platform/wayland/WaylandDisplay.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace brellix::platform {

namespace {

// How long the start may wait for the compositor's first answers.
constexpr int kStartTimeoutMs = 3000;

// The protocol numbers the plain turns 0 to 3 and their flipped forms 4 to 7, so the odd values 1,
// 3, 5 and 7 are the sideways ones.
bool Turned(int32_t transform) {
  // 90 and 270 degrees, plain or flipped, swap width and height.
  return (transform & 1) != 0;
}

void OnGeometry(void* data, ::wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t,
                const char*, const char*, int32_t transform) {
  auto* output = static_cast<WaylandOutput*>(data);
  output->X = x;
  output->Y = y;
  output->Transform = transform;
}

void OnMode(void* data, ::wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
  if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
  auto* output = static_cast<WaylandOutput*>(data);
  output->ModeWidth = width;
  output->ModeHeight = height;
}

void OnDone(void* data, ::wl_output*) {
  static_cast<WaylandOutput*>(data)->Described = true;
}

void OnScale(void* data, ::wl_output*, int32_t factor) {
  static_cast<WaylandOutput*>(data)->Scale = std::max(1, factor);
}

// Outputs are bound up to version 4, which sends these two events; libwayland aborts on an event
// whose table entry is null, so the empty handlers have to stay.
void OnName(void*, ::wl_output*, const char*) {}
void OnDescription(void*, ::wl_output*, const char*) {}

const ::wl_output_listener kOutputListener = {OnGeometry, OnMode, OnDone,
                                              OnScale,    OnName, OnDescription};

const ::wl_registry_listener kRegistryListener = {
    [](void* data, ::wl_registry* registry, uint32_t name, const char* interface,
       uint32_t version) {
      WaylandDisplay::OnGlobalForListener(data, registry, name, interface, version);
    },
    [](void* data, ::wl_registry* registry, uint32_t name) {
      WaylandDisplay::OnGlobalRemoveForListener(data, registry, name);
    }};

}  // namespace

int32_t WaylandOutput::PixelWidth() const {
  return Turned(Transform) ? ModeHeight : ModeWidth;
}

int32_t WaylandOutput::PixelHeight() const {
  return Turned(Transform) ? ModeWidth : ModeHeight;
}

std::shared_ptr<WaylandDisplay> WaylandDisplay::Connect(const std::string& name,
                                                        std::string& error) {
  ::wl_display* display = wl_display_connect(name.empty() ? nullptr : name.c_str());
  if (display == nullptr) {
    error = "cannot connect to the Wayland compositor" +
            (name.empty() ? std::string() : " at " + name) + ": " + std::strerror(errno);
    return nullptr;
  }
  // From here the object owns the connection: when ReadGlobals fails, dropping the pointer closes
  // it again.
  std::shared_ptr<WaylandDisplay> result(new WaylandDisplay(display));
  if (!result->ReadGlobals(error)) return nullptr;
  return result;
}

WaylandDisplay::WaylandDisplay(::wl_display* display) : m_display(display) {}

WaylandDisplay::~WaylandDisplay() {
  for (auto& output : m_outputs) {
    if (output->Proxy == nullptr) continue;
    // The release request exists from version 3 on; an older output can only have its local proxy
    // destroyed.
    if (wl_output_get_version(output->Proxy) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
      wl_output_release(output->Proxy);
    } else {
      wl_output_destroy(output->Proxy);
    }
  }
  if (m_screencopy != nullptr) zwlr_screencopy_manager_v1_destroy(m_screencopy);
  if (m_virtualPointers != nullptr) zwlr_virtual_pointer_manager_v1_destroy(m_virtualPointers);
  if (m_seat != nullptr) wl_seat_destroy(m_seat);
  if (m_shm != nullptr) wl_shm_destroy(m_shm);
  if (m_registry != nullptr) wl_registry_destroy(m_registry);
  // A last flush so that the compositor hears the releases; it does not
  // wait, and a broken connection simply drops them.
  wl_display_flush(m_display);
  wl_display_disconnect(m_display);
}

bool WaylandDisplay::ReadGlobals(std::string& error) {
  m_registry = wl_display_get_registry(m_display);
  wl_registry_add_listener(m_registry, &kRegistryListener, this);
  // The first round trip announces the globals, the second one the
  // descriptions of the outputs bound in answer to the first.
  if (!Roundtrip(kStartTimeoutMs) || !Roundtrip(kStartTimeoutMs)) {
    error = "the Wayland compositor does not answer";
    return false;
  }
  return true;
}

// Runs inside a dispatch, for the globals present at the start and for those that appear later.
// Apart from outputs, the first one announced of a kind is kept.
void WaylandDisplay::OnGlobalForListener(void* data, ::wl_registry*, uint32_t name,
                                         const char* interface, uint32_t version) {
  auto* self = static_cast<WaylandDisplay*>(data);
  const std::string kind = interface;
  if (kind == wl_shm_interface.name && self->m_shm == nullptr) {
    self->m_shm =
        static_cast<::wl_shm*>(wl_registry_bind(self->m_registry, name, &wl_shm_interface, 1));
  } else if (kind == wl_seat_interface.name && self->m_seat == nullptr) {
    self->m_seat =
        static_cast<::wl_seat*>(wl_registry_bind(self->m_registry, name, &wl_seat_interface, 1));
  } else if (kind == wl_output_interface.name) {
    self->AddOutput(name, version);
  } else if (kind == zwlr_screencopy_manager_v1_interface.name && self->m_screencopy == nullptr) {
    // Binding above the announced version is a protocol error, and 3 is the highest asked for
    // here: an offer of 2 binds 2, an offer of 5 binds 3.
    self->m_screencopyVersion = std::min<uint32_t>(version, 3);
    self->m_screencopy = static_cast<::zwlr_screencopy_manager_v1*>(wl_registry_bind(
        self->m_registry, name, &zwlr_screencopy_manager_v1_interface, self->m_screencopyVersion));
  } else if (kind == zwlr_virtual_pointer_manager_v1_interface.name &&
             self->m_virtualPointers == nullptr) {
    self->m_virtualPointersVersion = std::min<uint32_t>(version, 2);
    self->m_virtualPointers = static_cast<::zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(self->m_registry, name, &zwlr_virtual_pointer_manager_v1_interface,
                         self->m_virtualPointersVersion));
  }
}

void WaylandDisplay::OnGlobalRemoveForListener(void* data, ::wl_registry*, uint32_t name) {
  auto* self = static_cast<WaylandDisplay*>(data);
  for (auto& output : self->m_outputs) {
    // Marked, not erased: the listener and callers of Primary may still hold the pointer, which
    // stays valid as long as this object lives.
    if (output->Name == name) output->Gone = true;
  }
}

void WaylandDisplay::AddOutput(uint32_t name, uint32_t version) {
  auto output = std::make_unique<WaylandOutput>();
  output->Name = name;
  output->Proxy = static_cast<::wl_output*>(
      wl_registry_bind(m_registry, name, &wl_output_interface, std::min<uint32_t>(version, 4)));
  wl_output_add_listener(output->Proxy, &kOutputListener, output.get());
  m_outputs.push_back(std::move(output));
}

bool WaylandDisplay::OffersClickerProtocols() const {
  return m_screencopy != nullptr && m_virtualPointers != nullptr && m_shm != nullptr &&
         Primary() != nullptr;
}

const WaylandOutput* WaylandDisplay::Primary() const {
  const WaylandOutput* first = nullptr;
  for (const auto& output : m_outputs) {
    // An output counts only once its description is complete and its size known. Of several at (0,
    // 0) the first announced wins.
    if (output->Gone || !output->Described || output->ModeWidth <= 0 || output->ModeHeight <= 0) {
      continue;
    }
    if (output->X == 0 && output->Y == 0) return output.get();
    if (first == nullptr) first = output.get();
  }
  return first;
}

bool WaylandDisplay::Broken() const {
  return wl_display_get_error(m_display) != 0;
}

void WaylandDisplay::DispatchPending() {
  if (Broken()) return;
  // prepare_read refuses while events are queued, so they are handled first; once it succeeds, it
  // must be paired with exactly one read_events or cancel_read.
  while (wl_display_prepare_read(m_display) != 0) {
    if (wl_display_dispatch_pending(m_display) < 0) return;
  }
  wl_display_flush(m_display);
  // Read what already waits on the socket, without blocking.
  pollfd pfd{wl_display_get_fd(m_display), POLLIN, 0};
  if (poll(&pfd, 1, 0) > 0) {
    wl_display_read_events(m_display);
  } else {
    wl_display_cancel_read(m_display);
  }
  // Reading only queues the events; their handlers run here.
  wl_display_dispatch_pending(m_display);
}

// Each turn handles the queued events, asks done, then sends and sleeps until the socket has
// something or the time is up. Because done is asked before the clock, events already queued can
// satisfy it even with a timeout of 0. The handlers run inside this call.
bool WaylandDisplay::DispatchUntil(const std::function<bool()>& done, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (wl_display_dispatch_pending(m_display) < 0) return false;
    if (done()) return true;
    if (Broken()) return false;
    if (wl_display_prepare_read(m_display) != 0) continue;  // events queued meanwhile
    const int flushed = wl_display_flush(m_display);
    // EAGAIN means the socket is full, not broken: the poll below then also waits for room, and
    // the next turn flushes the rest.
    if (flushed < 0 && errno != EAGAIN) {
      wl_display_cancel_read(m_display);
      return false;
    }
    // Counted anew each turn, so that wakeups do not extend the wait; it rounds down, so less than
    // one millisecond left ends it.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      wl_display_cancel_read(m_display);
      return false;
    }
    pollfd pfd{wl_display_get_fd(m_display),
               static_cast<short>(POLLIN | (flushed < 0 ? POLLOUT : 0)), 0};
    const int ready = poll(&pfd, 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) {
      wl_display_cancel_read(m_display);
      return false;
    }
    // A hangup or error is read as well, so that libwayland records it and Broken reports it. Room
    // to write alone, or a signal, cancels the read and goes round again.
    if (ready > 0 && (pfd.revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
      if (wl_display_read_events(m_display) < 0) return false;
    } else {
      wl_display_cancel_read(m_display);
    }
  }
}

bool WaylandDisplay::Roundtrip(int timeoutMs) {
  if (Broken()) return false;
  bool answered = false;
  ::wl_callback* callback = wl_display_sync(m_display);
  static const ::wl_callback_listener kListener = {
      [](void* data, ::wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
  wl_callback_add_listener(callback, &kListener, &answered);
  const bool ok = DispatchUntil([&] { return answered; }, timeoutMs);
  // The listener holds the address of the local flag, so the callback has to go before returning,
  // also after a timeout; a late answer would otherwise write into a dead stack frame.
  wl_callback_destroy(callback);
  return ok;
}

}  // namespace brellix::platform
