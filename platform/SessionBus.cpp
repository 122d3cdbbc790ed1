/*
 * Opens private D-Bus connections, makes blocking calls over them, and delivers their signals only
 * when asked. OpenSessionBus finds the address and leaves connecting to OpenBusAt, while
 * NameHasOwner is an ordinary CallMethod to the bus itself. PrivateBus joins one connection to its
 * own GLib context: subscriptions made under a ContextInUse land there, Watch remembers their ids,
 * and their handlers run inside Pump on the calling thread.
 */
#include "platform/SessionBus.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

namespace brellix::platform {

GDBusConnection* OpenSessionBus(std::string& error) {
  GError* failure = nullptr;
  // Only the address is looked up here, because g_bus_get_sync would hand out GLib's shared
  // connection, which must not be closed by one user.
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
  if (address == nullptr) {
    error = std::string("no session bus: ") + (failure != nullptr ? failure->message : "unknown");
    if (failure != nullptr) g_error_free(failure);
    return nullptr;
  }
  GDBusConnection* connection = OpenBusAt(address, error);
  g_free(address);
  return connection;
}

GDBusConnection* OpenBusAt(const std::string& address, std::string& error) {
  GError* failure = nullptr;
  // The message-bus flag makes GLib say Hello and obtain a unique name before this returns; a bus
  // refuses other calls until that is done.
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &failure);
  if (connection == nullptr) {
    error = std::string("no session bus: ") + (failure != nullptr ? failure->message : "unknown");
  } else {
    // A lost bus makes the services fail their calls; it never ends the program.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
  }
  if (failure != nullptr) g_error_free(failure);
  return connection;
}

void CloseSessionBus(GDBusConnection* connection) {
  if (connection == nullptr) return;
  // Closed explicitly, since dropping this reference alone would leave the connection open while
  // anything else still holds one.
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
}

bool NameHasOwner(GDBusConnection* connection, const char* name) {
  // With no error string passed, a failed call counts as "no owner". The "(b)" reply type is
  // checked by GLib, so the unpacking below cannot meet another shape.
  GVariant* reply = CallMethod(connection, "the bus", "org.freedesktop.DBus",
                               "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                               g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), nullptr);
  if (reply == nullptr) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned != FALSE;
}

GVariant* CallMethod(GDBusConnection* connection, const char* who, const char* name,
                     const char* path, const char* interface, const char* method,
                     GVariant* parameters, const GVariantType* replyType, std::string* error,
                     GUnixFDList* fds, int timeoutMs) {
  GError* failure = nullptr;
  // NO_AUTO_START keeps a call from launching the service it addresses. The caller owns the
  // returned reply and must unref it.
  GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
      connection, name, path, interface, method, parameters, replyType,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs, fds, nullptr, nullptr, &failure);
  if (reply == nullptr) {
    if (error != nullptr) {
      *error = std::string(who) + " refused " + method + ": " +
               (failure != nullptr ? failure->message : "no answer");
    }
    if (failure != nullptr) g_error_free(failure);
  }
  return reply;
}

PrivateBus::PrivateBus() : m_context(g_main_context_new()) {}

PrivateBus::~PrivateBus() {
  if (m_connection != nullptr) {
    // Unsubscribing needs the connection, so it comes before the close; the context goes last
    // because Pump still uses it.
    for (const unsigned watch : m_watches)
      g_dbus_connection_signal_unsubscribe(m_connection, watch);
    CloseSessionBus(m_connection);
  }
  // Let the unsubscribed handlers' last messages go.
  Pump();
  g_main_context_unref(m_context);
}

PrivateBus::ContextInUse::ContextInUse(const PrivateBus& bus) : m_context(bus.m_context) {
  // GLib keeps these contexts as a stack per thread, so the guard must end on the thread that made
  // it, in reverse order of nesting.
  g_main_context_push_thread_default(m_context);
}

PrivateBus::ContextInUse::~ContextInUse() {
  g_main_context_pop_thread_default(m_context);
}

bool PrivateBus::Connect(std::string& error) {
  m_connection = OpenSessionBus(error);
  return m_connection != nullptr;
}

void PrivateBus::Watch(unsigned subscription) {
  if (subscription != 0) m_watches.push_back(subscription);
}

void PrivateBus::Pump() {
  // FALSE means never wait: the loop ends at the first pass that finds nothing ready.
  while (g_main_context_iteration(m_context, FALSE)) {
  }
}

bool PrivateBus::Closed() const {
  return m_connection == nullptr || g_dbus_connection_is_closed(m_connection);
}

}  // namespace brellix::platform
