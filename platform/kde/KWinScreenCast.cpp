/*
 * Asks KWin over a private Wayland connection to stream one output, and holds the stream open
 * until the object is destroyed. Start binds the globals, picks the matching output, requests the
 * stream and pumps Dispatch until a listener reports the outcome. The stream's listeners only set
 * fields, and they run only inside a round trip or Dispatch on the calling thread, so nothing
 * changes between calls. After Start, the end of the stream shows only when Closed is called,
 * which runs Dispatch again.
 */
#include "platform/kde/KWinScreenCast.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/kde/KWinScreen.h"
#include "zkde-screencast-unstable-v1-client-protocol.h"

namespace brellix::platform {

namespace {

// The pointer left out of the pictures.
constexpr uint32_t kPointerHidden = ZKDE_SCREENCAST_UNSTABLE_V1_POINTER_HIDDEN;
// How long KWin may take to set the cast up: it answers once PipeWire has
// made the node.
constexpr int kCreateWaitMs = 5000;
// wl_output's name event came with its fourth version.
constexpr uint32_t kOutputNameSince = 4;

}  // namespace

// The data pointer is the whole cast for registry and stream events but a single Output for
// wl_output events, so each table must be registered with the matching pointer.
struct KWinScreenCastEvents {
  static void Geometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t,
                       const char*, const char*, int32_t) {
    auto* output = static_cast<KWinScreenCast::Output*>(data);
    output->X = x;
    output->Y = y;
  }
  // libwayland calls the table's entry for any event that arrives and aborts on a null one, so
  // unused events need an empty function too.
  static void Mode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
  static void Done(void*, wl_output*) {}
  static void Scale(void*, wl_output*, int32_t) {}
  static void Name(void* data, wl_output*, const char* name) {
    static_cast<KWinScreenCast::Output*>(data)->Name = name;
  }
  static void Description(void*, wl_output*, const char*) {}

  static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                     uint32_t version) {
    auto* self = static_cast<KWinScreenCast*>(data);
    if (std::strcmp(interface, zkde_screencast_unstable_v1_interface.name) == 0 &&
        self->m_screencast == nullptr) {
      self->m_screencast = static_cast<zkde_screencast_unstable_v1*>(
          wl_registry_bind(registry, name, &zkde_screencast_unstable_v1_interface, 1));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
      // Each Output lives on the heap because the listener keeps its address, which must hold when
      // the vector grows.
      self->m_outputs.push_back(std::make_unique<KWinScreenCast::Output>());
      KWinScreenCast::Output* output = self->m_outputs.back().get();
      // Binding above the offered version is a protocol error: a compositor offering 3 is bound at
      // 3, sends no name, and leaves Name empty for Start's match by place.
      output->Proxy = static_cast<wl_output*>(wl_registry_bind(
          registry, name, &wl_output_interface, std::min(version, kOutputNameSince)));
      wl_output_add_listener(output->Proxy, &kOutputListener, output);
    }
  }
  static void GlobalRemove(void*, wl_registry*, uint32_t) {}

  static void Closed(void* data, zkde_screencast_stream_unstable_v1*) {
    static_cast<KWinScreenCast*>(data)->m_closed = true;
  }
  static void Created(void* data, zkde_screencast_stream_unstable_v1*, uint32_t node) {
    auto* self = static_cast<KWinScreenCast*>(data);
    self->m_node = node;
    self->m_created = true;
  }
  // Setting m_closed ends Start's wait as well, and the fallback text keeps m_failure non-empty,
  // which tells a failure from a plain close.
  static void Failed(void* data, zkde_screencast_stream_unstable_v1*, const char* error) {
    auto* self = static_cast<KWinScreenCast*>(data);
    self->m_failure = error != nullptr && *error != '\0' ? error : "no reason given";
    self->m_closed = true;
  }

  static constexpr wl_output_listener kOutputListener = {Geometry, Mode, Done,
                                                         Scale,    Name, Description};
  static constexpr wl_registry_listener kRegistryListener = {Global, GlobalRemove};
  static constexpr zkde_screencast_stream_unstable_v1_listener kStreamListener = {Closed, Created,
                                                                                  Failed};
};

std::unique_ptr<KWinScreenCast> KWinScreenCast::Start(const KWinOutput& output,
                                                      std::string& error) {
  std::unique_ptr<KWinScreenCast> cast(new KWinScreenCast());
  cast->m_display = wl_display_connect(nullptr);
  if (cast->m_display == nullptr) {
    error = "no Wayland compositor answers";
    return nullptr;
  }
  cast->m_registry = wl_display_get_registry(cast->m_display);
  wl_registry_add_listener(cast->m_registry, &KWinScreenCastEvents::kRegistryListener, cast.get());
  // The globals, then the outputs' descriptions.
  if (wl_display_roundtrip(cast->m_display) < 0 || wl_display_roundtrip(cast->m_display) < 0) {
    error = "the Wayland compositor does not answer";
    return nullptr;
  }
  if (cast->m_screencast == nullptr) {
    // KWin hides the protocol from programs it does not trust.
    error = KWinRefusalText(zkde_screencast_unstable_v1_interface.name, "X-KDE-Wayland-Interfaces");
    return nullptr;
  }
  // The primary output by its name, else by its place.
  wl_output* chosen = nullptr;
  for (const auto& candidate : cast->m_outputs) {
    if (!candidate->Name.empty() && candidate->Name == output.Name) chosen = candidate->Proxy;
  }
  // An output that gave a name is not matched by place, so one with another name at the same
  // position is not taken.
  for (const auto& candidate : cast->m_outputs) {
    if (chosen == nullptr && candidate->Name.empty() && candidate->X == output.X &&
        candidate->Y == output.Y) {
      chosen = candidate->Proxy;
    }
  }
  if (chosen == nullptr) {
    error = "KWin names no Wayland output for the primary output " + output.Name;
    return nullptr;
  }
  cast->m_stream =
      zkde_screencast_unstable_v1_stream_output(cast->m_screencast, chosen, kPointerHidden);
  // No events are dispatched between the request and this call, so Created or Failed cannot slip
  // by unheard.
  zkde_screencast_stream_unstable_v1_add_listener(
      cast->m_stream, &KWinScreenCastEvents::kStreamListener, cast.get());
  // A fixed deadline keeps unrelated events from stretching the wait: if 1200 ms have gone, the
  // next Dispatch gets at most 3800.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCreateWaitMs);
  while (!cast->m_created && !cast->m_closed) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      error = "KWin does not start the screen cast";
      return nullptr;
    }
    if (!cast->Dispatch(static_cast<int>(left))) {
      error = "KWin has closed the Wayland connection";
      return nullptr;
    }
  }
  // When Created and Closed arrive in the same dispatch, Start still succeeds and the caller
  // learns of the end from Closed().
  if (!cast->m_created) {
    error = "KWin fails the screen cast: " +
            (cast->m_failure.empty() ? std::string("it closed the stream") : cast->m_failure);
    return nullptr;
  }
  error.clear();
  return cast;
}

KWinScreenCast::~KWinScreenCast() {
  if (m_stream != nullptr) zkde_screencast_stream_unstable_v1_close(m_stream);
  if (m_screencast != nullptr) zkde_screencast_unstable_v1_destroy(m_screencast);
  for (const auto& output : m_outputs) {
    // The release request exists since wl_output version 3; older proxies can only be dropped on
    // this side.
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(output->Proxy)) >= 3) {
      wl_output_release(output->Proxy);
    } else {
      wl_output_destroy(output->Proxy);
    }
  }
  if (m_registry != nullptr) wl_registry_destroy(m_registry);
  if (m_display != nullptr) {
    // The requests above reach KWin before the connection closes.
    wl_display_flush(m_display);
    wl_display_disconnect(m_display);
  }
}

bool KWinScreenCast::Dispatch(int timeoutMs) {
  if (wl_display_dispatch_pending(m_display) < 0) return false;
  // Preparing a read fails while events are queued, so they are handled first; once it succeeds,
  // each way out must read or cancel.
  while (wl_display_prepare_read(m_display) != 0) {
    if (wl_display_dispatch_pending(m_display) < 0) return false;
  }
  // EAGAIN means the socket is full for now; the rest stays buffered, so the connection still
  // counts as alive.
  if (wl_display_flush(m_display) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(m_display);
    return false;
  }
  pollfd fd{wl_display_get_fd(m_display), POLLIN, 0};
  const int ready = poll(&fd, 1, timeoutMs);
  if (ready <= 0) {
    wl_display_cancel_read(m_display);
    return ready == 0 || errno == EINTR;
  }
  if (wl_display_read_events(m_display) < 0) return false;
  return wl_display_dispatch_pending(m_display) >= 0;
}

// Once set, m_closed stays set and the connection is not read again.
bool KWinScreenCast::Closed() {
  if (!m_closed && !Dispatch(0)) m_closed = true;
  return m_closed;
}

}  // namespace brellix::platform
