/*
 * Negotiates a remote-desktop session with the portal and then sends pointer events into it. Open
 * runs CreateSession, SelectDevices, SelectSources and Start in that order on one bus connection,
 * with a PortalRequest for each; the handle from the first step names the session in every later
 * call. It leaves the stream's node, its size and the new restore token in members, and the static
 * Start decides from the outcome whether the kept token is replaced, dropped or followed by a
 * second attempt. Pointer calls and OpenPipeWireRemote are answered directly, so they use no
 * PortalRequest.
 */
#include "platform/portal/PortalSession.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include "platform/SessionBus.h"
#include "platform/portal/PortalRequest.h"
#include "platform/portal/RestoreToken.h"

namespace brellix::platform {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kRemote = "org.freedesktop.portal.RemoteDesktop";
constexpr const char* kCast = "org.freedesktop.portal.ScreenCast";
constexpr const char* kSession = "org.freedesktop.portal.Session";
constexpr uint32_t kPointer = 2;       // RemoteDesktop device type
constexpr uint32_t kMonitor = 1;       // ScreenCast source type
constexpr uint32_t kCursorHidden = 1;  // ScreenCast cursor mode
constexpr uint32_t kPersistUntilRevoked = 2;
constexpr uint32_t kRemoteVersion = 2;  // the first with restore tokens
// For steps that wait on no user; the Start step has kAnswerTimeoutMs instead.
constexpr int kStepTimeoutMs = 10000;

// A uint32 property of one of the portal's interfaces; false without it.
bool PortalProperty(GDBusConnection* connection, const char* interface, const char* name,
                    uint32_t& value, std::string* error) {
  // Properties.Get wraps the value in a variant, so the inner value is taken out and released
  // separately from the reply. A property of another type counts as missing and leaves `value` as
  // it was.
  GVariant* reply = CallMethod(
      connection, "the desktop portal", kPortalName, kPortalPath, "org.freedesktop.DBus.Properties",
      "Get", g_variant_new("(ss)", interface, name), G_VARIANT_TYPE("(v)"), error);
  if (reply == nullptr) return false;
  GVariant* inner = nullptr;
  g_variant_get(reply, "(v)", &inner);
  const bool ok = g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32);
  if (ok) value = g_variant_get_uint32(inner);
  g_variant_unref(inner);
  g_variant_unref(reply);
  return ok;
}

// The portal runs when asked for (the bus starts it); false where no portal
// is installed.
bool EnsurePortal(GDBusConnection* connection, std::string& error) {
  if (NameHasOwner(connection, kPortalName)) return true;
  GVariant* reply = CallMethod(connection, "the bus", "org.freedesktop.DBus",
                               "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "StartServiceByName", g_variant_new("(su)", kPortalName, 0u),
                               G_VARIANT_TYPE("(u)"), &error, nullptr, kStepTimeoutMs);
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  // The reply's code is not looked at: what decides is whether the name has an owner now.
  return NameHasOwner(connection, kPortalName);
}

// Whether the portal offers what the session needs; `error` says what not.
bool PortalServes(GDBusConnection* connection, std::string& error) {
  if (!EnsurePortal(connection, error)) {
    error = "the session bus has no desktop portal (" + error + ")";
    return false;
  }
  uint32_t version = 0;
  uint32_t devices = 0;
  uint32_t sources = 0;
  // A property that cannot be read is treated like one that is too low, and the bus's own error
  // text gives way to the one-line reason.
  if (!PortalProperty(connection, kRemote, "version", version, nullptr) ||
      version < kRemoteVersion) {
    error = "the desktop portal offers no RemoteDesktop of version 2 (restore tokens)";
    return false;
  }
  // The value is a set of bits: 3 passes, as 3 & 2 is 2, while 5 fails, as 5 & 2 is 0. The source
  // types below are tested the same way.
  if (!PortalProperty(connection, kRemote, "AvailableDeviceTypes", devices, nullptr) ||
      (devices & kPointer) == 0) {
    error = "the desktop portal's RemoteDesktop offers no pointer";
    return false;
  }
  if (!PortalProperty(connection, kCast, "AvailableSourceTypes", sources, nullptr) ||
      (sources & kMonitor) == 0) {
    error = "the desktop portal's ScreenCast offers no monitor";
    return false;
  }
  return true;
}

}  // namespace

bool PortalSession::Offered() {
  std::string error;
  // A connection of its own, closed again at once. Only properties are read and no session is
  // created, so no dialog can show, though the portal's service may be started.
  GDBusConnection* connection = OpenSessionBus(error);
  if (connection == nullptr) return false;
  const bool offered = PortalServes(connection, error);
  CloseSessionBus(connection);
  return offered;
}

// Two flags steer a failed attempt. Without m_tokenSent the kept token stays. With it the token is
// dropped, whatever failed afterwards, and only tokenRefused leads to a second attempt; a user who
// cancelled the dialog is therefore not asked again at once.
std::shared_ptr<PortalSession> PortalSession::Start(std::string& error) {
  const RestoreToken kept = RestoreToken::InConfigFolder();
  const std::string token = kept.Load();
  std::shared_ptr<PortalSession> session(new PortalSession());
  bool tokenRefused = false;
  if (!session->Open(token, tokenRefused, error)) {
    // A portal that was not reached never saw the token: it stays.
    if (token.empty() || !session->m_tokenSent) return nullptr;
    // The token restored nothing (revoked, or from another portal), or the
    // user refused the dialog it brought: it is gone for good.
    kept.Drop();
    if (!tokenRefused) return nullptr;
    // The portal refused the session for the token: the user is asked afresh.
    session.reset(new PortalSession());
    // The second attempt runs on a new object, so no flag or handle of the first carries over. The
    // old object's destructor has already closed whatever session it had.
    if (!session->Open(std::string(), tokenRefused, error)) return nullptr;
  }
  // Each start's token replaces the last one; a start that gave none
  // leaves nothing to restore.
  std::string saveError;
  if (session->m_newToken.empty()) {
    kept.Drop();
  } else if (!kept.Save(session->m_newToken, saveError)) {
    // The session works; only the next start will ask again.
    error = saveError;
    // Here a working session comes back together with a text in `error`, so a caller must tell
    // failure by the empty pointer and not by the text.
    return session;
  }
  error.clear();
  return session;
}

// Runs the whole negotiation once. `tokenRefused` is set where the refusal may be due to the
// token, at SelectDevices and at a Start that ended neither granted nor cancelled. It can be set
// with an empty token too; the caller reads it only after a token was sent.
bool PortalSession::Open(const std::string& token, bool& tokenRefused, std::string& error) {
  tokenRefused = false;
  // Lives until Open returns and so spans every signal subscription made below, which GDBus ties
  // to the thread's default context of that moment.
  const PrivateBus::ContextInUse inUse(m_bus);
  if (!m_bus.Connect(error) || !PortalServes(m_bus.Connection(), error)) return false;

  // CreateSession: the session's handle comes with the answer.
  {
    // Each step has its own block, so its request is unsubscribed and its results are released
    // before the next step begins.
    PortalRequest request(m_bus.Connection(), m_bus.Context());
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token",
                          g_variant_new_string(request.Token().c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token",
                          g_variant_new_string(PortalRequest::NewToken().c_str()));
    if (!request.Call(kRemote, "CreateSession", g_variant_new("(a{sv})", &options), kStepTimeoutMs,
                      error)) {
      return false;
    }
    // The handle is accepted as a string or as an object path. It must be a valid path in either
    // case, because it is later packed as type "o", which g_variant_new does not accept otherwise.
    const gchar* handle = nullptr;
    if (request.Code() != PortalRequest::kGranted ||
        (!g_variant_lookup(request.Results(), "session_handle", "&s", &handle) &&
         !g_variant_lookup(request.Results(), "session_handle", "&o", &handle)) ||
        handle == nullptr || !g_variant_is_object_path(handle)) {
      error = "the desktop portal refused a remote-desktop session";
      return false;
    }
    // Copied, since the handle points into the request's results, which go with this block. From
    // here on the destructor closes the session if a later step fails.
    m_session = handle;
  }
  // Subscribed as soon as the handle is known, so a session closed while the dialog is open is
  // noticed too. The callback only raises a flag, which Alive and Stop read.
  m_bus.Watch(g_dbus_connection_signal_subscribe(
      m_bus.Connection(), kPortalName, kSession, "Closed", m_session.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
         gpointer self) { static_cast<PortalSession*>(self)->m_closed = true; },
      this, nullptr));

  // The pointer, to persist until the user revokes it; the kept token, if
  // any, restores the user's last answer.
  {
    PortalRequest request(m_bus.Connection(), m_bus.Context());
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token",
                          g_variant_new_string(request.Token().c_str()));
    g_variant_builder_add(&options, "{sv}", "types", g_variant_new_uint32(kPointer));
    g_variant_builder_add(&options, "{sv}", "persist_mode",
                          g_variant_new_uint32(kPersistUntilRevoked));
    if (!token.empty()) {
      g_variant_builder_add(&options, "{sv}", "restore_token", g_variant_new_string(token.c_str()));
      // Set before the call: once the token is on its way, even a timeout counts as having used
      // it.
      m_tokenSent = true;
    }
    if (!request.Call(kRemote, "SelectDevices",
                      g_variant_new("(oa{sv})", m_session.c_str(), &options), kStepTimeoutMs,
                      error) ||
        request.Code() != PortalRequest::kGranted) {
      if (error.empty()) error = "the desktop portal refused the pointer";
      tokenRefused = true;
      return false;
    }
  }

  // One monitor, the cursor left out of the frames.
  {
    PortalRequest request(m_bus.Connection(), m_bus.Context());
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token",
                          g_variant_new_string(request.Token().c_str()));
    g_variant_builder_add(&options, "{sv}", "types", g_variant_new_uint32(kMonitor));
    g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(FALSE));
    // The mode is requested only if the portal lists it, since a portal may refuse the whole
    // selection over a mode it lacks. Otherwise the option is left out and the portal's default
    // applies.
    uint32_t cursorModes = 0;
    if (PortalProperty(m_bus.Connection(), kCast, "AvailableCursorModes", cursorModes, nullptr) &&
        (cursorModes & kCursorHidden) != 0) {
      g_variant_builder_add(&options, "{sv}", "cursor_mode", g_variant_new_uint32(kCursorHidden));
    }
    if (!request.Call(kCast, "SelectSources",
                      g_variant_new("(oa{sv})", m_session.c_str(), &options), kStepTimeoutMs,
                      error) ||
        request.Code() != PortalRequest::kGranted) {
      // tokenRefused stays false, so a failure here is not blamed on the token and brings no
      // second attempt.
      if (error.empty()) error = "the desktop portal refused the screen cast";
      return false;
    }
  }

  // Start: the dialog shows here, unless the token restored the answer.
  {
    PortalRequest request(m_bus.Connection(), m_bus.Context());
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token",
                          g_variant_new_string(request.Token().c_str()));
    // This step may wait for a person, hence 300000 ms instead of 10000.
    if (!request.Call(kRemote, "Start", g_variant_new("(osa{sv})", m_session.c_str(), "", &options),
                      kAnswerTimeoutMs, error)) {
      return false;
    }
    // Kept apart from the other refusals: tokenRefused stays false, which keeps the caller from
    // showing the dialog again.
    if (request.Code() == PortalRequest::kCancelled) {
      error = "the screen sharing was refused in the desktop's dialog";
      return false;
    }
    if (request.Code() != PortalRequest::kGranted) {
      error = "the desktop portal refused to start the screen sharing";
      tokenRefused = true;
      return false;
    }
    // Until this is set, Alive answers false.
    m_started = true;
    GVariant* results = request.Results();
    uint32_t devices = 0;
    // Asking for the pointer does not mean getting it: the user can share the screen without
    // allowing interaction, so the granted devices are tested again.
    if (!g_variant_lookup(results, "devices", "u", &devices) || (devices & kPointer) == 0) {
      error =
          "the screen sharing was granted without the pointer (allow remote interaction in the "
          "desktop's dialog)";
      return false;
    }
    // The lookup returns a reference of its own, which each way out of this block has to release.
    GVariant* streams = g_variant_lookup_value(results, "streams", G_VARIANT_TYPE("a(ua{sv})"));
    if (streams == nullptr || g_variant_n_children(streams) < 1) {
      if (streams != nullptr) g_variant_unref(streams);
      error = "the screen sharing was granted without a screen";
      return false;
    }
    GVariant* properties = nullptr;
    // Only the first stream is read, as "multiple" was false. The node is copied out, while
    // "@a{sv}" yields a new reference to the properties.
    g_variant_get_child(streams, 0, "(u@a{sv})", &m_nodeId, &properties);
    int32_t width = 0;
    int32_t height = 0;
    // Without a "size" entry both stay 0 and the check below turns the stream down.
    g_variant_lookup(properties, "size", "(ii)", &width, &height);
    g_variant_unref(properties);
    g_variant_unref(streams);
    // Each side may be 1 to 32768: 32768 passes, 32769 does not.
    if (width <= 0 || height <= 0 || width > 1 << 15 || height > 1 << 15) {
      error = "the desktop portal's screen-cast stream has no usable size";
      return false;
    }
    m_width = width;
    m_height = height;
    // The string is borrowed from the results and copied while the request still exists. If the
    // portal sends none, m_newToken stays empty and the caller drops the kept token.
    const gchar* newToken = nullptr;
    if (g_variant_lookup(results, "restore_token", "&s", &newToken) && newToken != nullptr) {
      m_newToken = newToken;
    }
  }
  return true;
}

int PortalSession::OpenPipeWireRemote(std::string& error) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  GUnixFDList* fds = nullptr;
  GError* failure = nullptr;
  // Called through GIO directly because the descriptor does not travel in the reply's body: the
  // "h" value is only an index into the list that comes back in `fds`.
  GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
      m_bus.Connection(), kPortalName, kPortalPath, kCast, "OpenPipeWireRemote",
      g_variant_new("(oa{sv})", m_session.c_str(), &options), G_VARIANT_TYPE("(h)"),
      G_DBUS_CALL_FLAGS_NONE, kStepTimeoutMs, nullptr, &fds, nullptr, &failure);
  if (reply == nullptr) {
    error = std::string("the desktop portal refused OpenPipeWireRemote: ") +
            (failure != nullptr ? failure->message : "no answer");
    if (failure != nullptr) g_error_free(failure);
    return -1;
  }
  gint32 index = -1;
  g_variant_get(reply, "(h)", &index);
  g_variant_unref(reply);
  int fd = -1;
  if (fds != nullptr) {
    // g_unix_fd_list_get duplicates the descriptor, so the one returned outlives the list released
    // next, and the caller must close it or hand it on.
    fd = g_unix_fd_list_get(fds, index, nullptr);
    g_object_unref(fds);
  }
  if (fd < 0) error = "the desktop portal gave no PipeWire remote";
  return fd;
}

PortalSession::~PortalSession() {
  // The bus closes after this, which also ends whatever Stop could not.
  Stop();
}

void PortalSession::Stop() {
  // Nothing to close if CreateSession never gave a handle, if the session has ended already or if
  // the bus is gone. This also makes a second call, such as the destructor's after an explicit
  // Stop, do nothing.
  if (m_session.empty() || m_closed || m_bus.Closed()) return;
  GVariant* reply = CallMethod(m_bus.Connection(), "the desktop portal", kPortalName,
                               m_session.c_str(), kSession, "Close", nullptr, nullptr, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
  // Set even when the Close call failed, so it is not tried again and Alive answers false from now
  // on.
  m_closed = true;
}

bool PortalSession::Alive() {
  // Comes before the flags are read, so that a Closed signal already waiting can still set
  // m_closed.
  m_bus.Pump();
  return m_started && !m_closed && !m_bus.Closed();
}

// The position is meaningful only together with m_nodeId, which says whose coordinates x and y
// are, so Open must have succeeded first. The types must match the "udd" of the format, as
// variadic arguments are not converted to it.
bool PortalSession::MovePointer(double x, double y) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  GVariant* reply = CallMethod(
      m_bus.Connection(), "the desktop portal", kPortalName, kPortalPath, kRemote,
      "NotifyPointerMotionAbsolute",
      g_variant_new("(oa{sv}udd)", m_session.c_str(), &options, m_nodeId, x, y), nullptr, nullptr);
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

// A click takes two calls: the left button goes out as 272 with state 1, then as 272 with state 0.
// False means the event was not accepted, and the reason is not passed on.
bool PortalSession::PressButton(int32_t button, bool pressed) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  GVariant* reply = CallMethod(
      m_bus.Connection(), "the desktop portal", kPortalName, kPortalPath, kRemote,
      "NotifyPointerButton",
      g_variant_new("(oa{sv}iu)", m_session.c_str(), &options, button, pressed ? 1u : 0u), nullptr,
      nullptr);
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

std::unique_ptr<PipeWireFrames> PortalSession::OpenFrames(std::string& error) {
  // Each call asks the portal for a new remote, so streams opened one after another do not share a
  // descriptor.
  const int remote = OpenPipeWireRemote(error);
  if (remote < 0) return nullptr;
  return PipeWireFrames::ConnectOnRemote(remote, m_nodeId, error);
}

std::string PortalSession::EndedMessage() const {
  return "the desktop has ended the screen sharing (the portal's remote-desktop session is "
         "closed)";
}

}  // namespace brellix::platform
