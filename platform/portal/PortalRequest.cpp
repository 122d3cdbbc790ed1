/*
 * Turns a portal method that answers by signal into a blocking call. The constructor settles the
 * request's path and subscribes to its Response; Call then sends the method, checks the returned
 * handle against that path and runs the main context until the callback has stored the code and
 * results or the time is up. An object serves one question: m_answered is never reset, so a second
 * Call would end with the first answer.
 */
#include "platform/portal/PortalRequest.h"

#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "platform/SessionBus.h"

namespace brellix::platform {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

// The sender part of a request path: the unique name without its ':',
// each '.' made '_'.
std::string SenderPart(GDBusConnection* connection) {
  // A connection named ":1.42" gives "1_42", the form the portal itself uses in request paths.
  const gchar* unique = g_dbus_connection_get_unique_name(connection);
  std::string sender = unique != nullptr ? unique : "";
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return sender;
}

}  // namespace

std::string PortalRequest::NewToken() {
  // Atomic, so that threads never share a number; the first token of process 500 is
  // "brellix_500_1".
  static std::atomic<unsigned> counter{0};
  return "brellix_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

PortalRequest::PortalRequest(GDBusConnection* connection, GMainContext* context)
    : m_connection(connection), m_context(context), m_token(NewToken()) {
  m_path = std::string(kPortalPath) + "/request/" + SenderPart(connection) + "/" + m_token;
  // GDBus delivers a signal in the context that is the thread's default at subscription, so
  // m_context must be that one here, or Call waits in vain.
  m_watch = g_dbus_connection_signal_subscribe(
      m_connection, kPortalName, "org.freedesktop.portal.Request", "Response", m_path.c_str(),
      nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
         GVariant* parameters, gpointer self) {
        auto* request = static_cast<PortalRequest*>(self);
        // The first well-formed answer wins; a second would overwrite m_results and leak its
        // reference.
        if (request->m_answered || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
          return;
        }
        g_variant_get(parameters, "(u@a{sv})", &request->m_code, &request->m_results);
        request->m_answered = true;
      },
      this, nullptr);
}

PortalRequest::~PortalRequest() {
  if (m_watch != 0) g_dbus_connection_signal_unsubscribe(m_connection, m_watch);
  if (m_results != nullptr) g_variant_unref(m_results);
}

bool PortalRequest::Call(const char* interface, const char* method, GVariant* parameters,
                         int timeoutMs, std::string& error) {
  GVariant* reply = CallMethod(m_connection, "the desktop portal", kPortalName, kPortalPath,
                               interface, method, parameters, G_VARIANT_TYPE("(o)"), &error);
  if (reply == nullptr) return false;
  const gchar* handle = nullptr;
  g_variant_get(reply, "(&o)", &handle);
  // Compared before the unref, because handle points into the reply.
  const bool expected = handle != nullptr && m_path == handle;
  g_variant_unref(reply);
  if (!expected) {
    // A portal older than the handle_token convention: its Response comes
    // on a path this request does not watch.
    error = std::string("the desktop portal answered ") + method + " on an unexpected path";
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!m_answered && std::chrono::steady_clock::now() < deadline) {
    // Wakes at least every 100 ms to look at the clock.
    GSource* tick = g_timeout_source_new(100);
    g_source_set_callback(
        tick, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(tick, m_context);
    g_main_context_iteration(m_context, TRUE);
    // Needed when something other than the tick ended the iteration: the unused tick would
    // otherwise stay attached, one more for each round.
    g_source_destroy(tick);
    g_source_unref(tick);
    if (g_dbus_connection_is_closed(m_connection)) break;
  }
  // An answer taken in the last round counts even if the deadline has passed meanwhile.
  if (!m_answered) {
    error = std::string("the desktop portal did not answer ") + method + " in time";
    // Withdraws the question (a dialog still open goes away).
    GVariant* closed =
        CallMethod(m_connection, "the desktop portal", kPortalName, m_path.c_str(),
                   "org.freedesktop.portal.Request", "Close", nullptr, nullptr, nullptr);
    if (closed != nullptr) g_variant_unref(closed);
    return false;
  }
  return true;
}

}  // namespace brellix::platform
