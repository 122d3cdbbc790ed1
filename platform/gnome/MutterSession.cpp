/*
 * Talks to mutter over D-Bus to set up one linked pair of sessions, remote desktop and screen
 * cast, and then sends pointer input through the first. Open does the work in a fixed order: each
 * call needs an object path or id returned by an earlier one, and the stream's node and size exist
 * only after the start. Start returns an object only when all of this succeeded, so the other
 * methods use the stored paths and node id without checking them. Signal handlers set flags on the
 * object, which Alive and Stop read.
 */
#include "platform/gnome/MutterSession.h"

#include <gio/gio.h>

#include <chrono>

#include "platform/SessionBus.h"

namespace brellix::platform {

namespace {

constexpr const char* kRemoteName = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kRemotePath = "/org/gnome/Mutter/RemoteDesktop";
constexpr const char* kRemoteSession = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr const char* kCastName = "org.gnome.Mutter.ScreenCast";
constexpr const char* kCastPath = "/org/gnome/Mutter/ScreenCast";
constexpr const char* kCastSession = "org.gnome.Mutter.ScreenCast.Session";
constexpr const char* kCastStream = "org.gnome.Mutter.ScreenCast.Stream";
constexpr int kStreamTimeoutMs = 5000;
// The cursor stays out of the frames: the grab shows what lies under it.
constexpr uint32_t kCursorHidden = 0;

// A null result means failure throughout this code; a reply that is not null belongs to the
// caller, who must unref it. Callers with no use for the reason pass a null `error`.
GVariant* CallSync(GDBusConnection* connection, const char* name, const char* path,
                   const char* interface, const char* method, GVariant* parameters,
                   const GVariantType* replyType, std::string* error) {
  return CallMethod(connection, "mutter", name, path, interface, method, parameters, replyType,
                    error);
}

// The object path of a reply of type (o).
std::string PathOf(GVariant* reply) {
  const gchar* path = nullptr;
  // The & makes GLib lend a pointer into the reply, so the path has to be copied before the unref
  // below.
  g_variant_get(reply, "(&o)", &path);
  std::string result = path != nullptr ? path : "";
  g_variant_unref(reply);
  return result;
}

}  // namespace

// Uses a connection of its own and closes it again. Both names must have an owner because Open
// needs both services; a bus that cannot be opened counts as not offered.
bool MutterSession::Offered() {
  std::string error;
  GDBusConnection* connection = OpenSessionBus(error);
  if (connection == nullptr) return false;
  const bool offered = NameHasOwner(connection, kRemoteName) && NameHasOwner(connection, kCastName);
  CloseSessionBus(connection);
  return offered;
}

// When Open fails, the half-built object is destroyed here. Its destructor calls Stop, which sends
// nothing unless m_started was set.
std::shared_ptr<MutterSession> MutterSession::Start(std::string& error) {
  std::shared_ptr<MutterSession> session(new MutterSession());
  if (!session->Open(error)) return nullptr;
  error.clear();
  return session;
}

bool MutterSession::Open(std::string& error) {
  const PrivateBus::ContextInUse inUse(m_bus);
  if (!m_bus.Connect(error)) return false;
  if (!NameHasOwner(m_bus.Connection(), kRemoteName) ||
      !NameHasOwner(m_bus.Connection(), kCastName)) {
    error = "the session bus has no mutter remote-desktop and screen-cast services";
    return false;
  }

  GVariant* reply = CallSync(m_bus.Connection(), kRemoteName, kRemotePath, kRemoteName,
                             "CreateSession", nullptr, G_VARIANT_TYPE("(o)"), &error);
  if (reply == nullptr) return false;
  m_remotePath = PathOf(reply);

  reply = CallSync(
      m_bus.Connection(), kRemoteName, m_remotePath.c_str(), "org.freedesktop.DBus.Properties",
      "Get", g_variant_new("(ss)", kRemoteSession, "SessionId"), G_VARIANT_TYPE("(v)"), &error);
  if (reply == nullptr) return false;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  std::string sessionId;
  // g_variant_get_string needs a string variant. Any other type leaves the id empty and ends in
  // the error below.
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
    sessionId = g_variant_get_string(value, nullptr);
  }
  g_variant_unref(value);
  g_variant_unref(reply);
  if (sessionId.empty()) {
    error = "mutter's remote-desktop session has no id";
    return false;
  }

  // The id ties the cast session to the remote-desktop session. g_variant_new consumes the
  // builder, so it needs no clearing afterwards.
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "remote-desktop-session-id",
                        g_variant_new_string(sessionId.c_str()));
  reply = CallSync(m_bus.Connection(), kCastName, kCastPath, kCastName, "CreateSession",
                   g_variant_new("(a{sv})", &properties), G_VARIANT_TYPE("(o)"), &error);
  if (reply == nullptr) return false;
  m_castPath = PathOf(reply);

  // An empty connector names the primary monitor.
  GVariantBuilder streamProperties;
  g_variant_builder_init(&streamProperties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&streamProperties, "{sv}", "cursor-mode",
                        g_variant_new_uint32(kCursorHidden));
  reply = CallSync(m_bus.Connection(), kCastName, m_castPath.c_str(), kCastSession, "RecordMonitor",
                   g_variant_new("(sa{sv})", "", &streamProperties), G_VARIANT_TYPE("(o)"), &error);
  if (reply == nullptr) return false;
  m_streamPath = PathOf(reply);

  // Both subscriptions come before the Start call, since mutter may announce the stream as soon as
  // it starts and a later subscription could miss it. GLib delivers signals to the context that
  // was the thread's default when subscribing.
  m_bus.Watch(g_dbus_connection_signal_subscribe(
      m_bus.Connection(), kRemoteName, kRemoteSession, "Closed", m_remotePath.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
         gpointer self) { static_cast<MutterSession*>(self)->m_closed = true; },
      this, nullptr));
  m_bus.Watch(g_dbus_connection_signal_subscribe(
      m_bus.Connection(), kCastName, kCastStream, "PipeWireStreamAdded", m_streamPath.c_str(),
      nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
         GVariant* parameters, gpointer self) {
        auto* session = static_cast<MutterSession*>(self);
        // The type is checked before unpacking, as g_variant_get must be given a matching format.
        // A separate flag marks the arrival, so no node number has to stand for "none yet".
        if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(u)"))) {
          g_variant_get(parameters, "(u)", &session->m_nodeId);
          session->m_nodeKnown = true;
        }
      },
      this, nullptr));

  reply = CallSync(m_bus.Connection(), kRemoteName, m_remotePath.c_str(), kRemoteSession, "Start",
                   nullptr, nullptr, &error);
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  // From here on there is a running session for Stop to end; a failure further up leaves this
  // false.
  m_started = true;

  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kStreamTimeoutMs);
  // Ends at whichever comes first: the node, the Closed signal or the deadline. The iteration
  // below blocks, so without the tick it could sleep past the deadline; with it the overrun is
  // about 50 ms.
  while (!m_nodeKnown && !m_closed && std::chrono::steady_clock::now() < deadline) {
    // Wakes at least every 50 ms to look at the clock.
    GSource* tick = g_timeout_source_new(50);
    g_source_set_callback(
        tick, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(tick, m_bus.Context());
    g_main_context_iteration(m_bus.Context(), TRUE);
    // A signal may have woken the iteration before the tick fired. Destroying it each round keeps
    // unfired ticks from piling up in the context.
    g_source_destroy(tick);
    g_source_unref(tick);
  }
  if (!m_nodeKnown) {
    error = m_closed ? "mutter closed the screen-cast session at its start"
                     : "mutter started no screen-cast stream in time";
    return false;
  }

  reply = CallSync(m_bus.Connection(), kCastName, m_streamPath.c_str(),
                   "org.freedesktop.DBus.Properties", "Get",
                   g_variant_new("(ss)", kCastStream, "Parameters"), G_VARIANT_TYPE("(v)"), &error);
  if (reply == nullptr) return false;
  // `value` gets a reference of its own, so the reply can go first.
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  // The zeros stand when the reply is no dictionary or has no "size", and the check below then
  // refuses them.
  int32_t width = 0;
  int32_t height = 0;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_VARDICT)) {
    g_variant_lookup(value, "size", "(ii)", &width, &height);
  }
  g_variant_unref(value);
  // The shift binds before the comparison: 32768 still passes, 32769 does not.
  if (width <= 0 || height <= 0 || width > 1 << 15 || height > 1 << 15) {
    error = "mutter's screen-cast stream has no usable size";
    return false;
  }
  m_width = width;
  m_height = height;
  return true;
}

MutterSession::~MutterSession() {
  // The bus closes after this, which also ends whatever Stop could not.
  Stop();
}

void MutterSession::Stop() {
  // Nothing is sent when no session was started, when mutter closed it already, or when the bus is
  // gone. A failed call is ignored.
  if (!m_started || m_closed || m_bus.Closed()) return;
  GVariant* reply = CallSync(m_bus.Connection(), kRemoteName, m_remotePath.c_str(), kRemoteSession,
                             "Stop", nullptr, nullptr, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
}

bool MutterSession::Alive() {
  // Pumping comes before the flags are read, so that a Closed signal already waiting can still
  // count.
  m_bus.Pump();
  return !m_closed && !m_bus.Closed();
}

// The stream's path goes along with x and y, which is what makes them coordinates of that stream.
// The call waits for mutter's answer.
bool MutterSession::MovePointer(double x, double y) {
  GVariant* reply = CallSync(m_bus.Connection(), kRemoteName, m_remotePath.c_str(), kRemoteSession,
                             "NotifyPointerMotionAbsolute",
                             g_variant_new("(sdd)", m_streamPath.c_str(), x, y), nullptr, nullptr);
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

// Carries no position, so the pointer has to be moved first. A click takes two calls, one with
// `pressed` true and one with false.
bool MutterSession::PressButton(int32_t button, bool pressed) {
  GVariant* reply = CallSync(
      m_bus.Connection(), kRemoteName, m_remotePath.c_str(), kRemoteSession, "NotifyPointerButton",
      g_variant_new("(ib)", button, pressed ? TRUE : FALSE), nullptr, nullptr);
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

// Relies on the node id that Open waited for. Each call makes a separate stream connection.
std::unique_ptr<PipeWireFrames> MutterSession::OpenFrames(std::string& error) {
  return PipeWireFrames::Connect(m_nodeId, error);
}

std::string MutterSession::EndedMessage() const {
  return "GNOME has ended the screen sharing (the remote-desktop session is closed)";
}

}  // namespace brellix::platform
