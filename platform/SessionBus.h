#pragma once

// The session bus as the desktop services of GNOME and KDE use it: a
// private connection of their own, method calls with a bounded wait, and the
// question whether a service is there. Plain C++ callers see only opaque
// GLib types.

#include <string>
#include <vector>

struct _GDBusConnection;
struct _GMainContext;
struct _GVariant;
struct _GVariantType;
struct _GUnixFDList;

namespace brellix::platform {

// A private connection to the session bus, closed by CloseSessionBus; null
// with `error` set when there is no session bus.
_GDBusConnection* OpenSessionBus(std::string& error);
// The same for the message bus at `address` (a D-Bus address such as
// "unix:path=..."), which need not be the session's.
_GDBusConnection* OpenBusAt(const std::string& address, std::string& error);
void CloseSessionBus(_GDBusConnection* connection);

// True when a program on the bus owns `name`.
bool NameHasOwner(_GDBusConnection* connection, const char* name);

// One method call and its reply (null on failure, with `error`, when given,
// saying "<who> refused <method>: <why>"). Takes the floating reference of
// `parameters`; `fds` (may be null) passes file descriptors along.
_GVariant* CallMethod(_GDBusConnection* connection, const char* who, const char* name,
                      const char* path, const char* interface, const char* method,
                      _GVariant* parameters, const _GVariantType* replyType, std::string* error,
                      _GUnixFDList* fds = nullptr, int timeoutMs = 5000);

// What a desktop session (mutter's, the portal's) holds for its life: a
// private connection to the session bus, whose signals come to a GLib
// context of its own so that they never depend on, or disturb, the
// program's event loop. The desktop ends the sessions made over the
// connection when it closes.
class PrivateBus {
 public:
  PrivateBus();
  // Drops the watches, closes the connection and lets the last messages go.
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // While one lives, what this thread subscribes or asks for (signals,
  // requests) is delivered to the bus's own context.
  class ContextInUse {
   public:
    explicit ContextInUse(const PrivateBus& bus);
    ~ContextInUse();
    ContextInUse(const ContextInUse&) = delete;
    ContextInUse& operator=(const ContextInUse&) = delete;

   private:
    _GMainContext* m_context;
  };

  // False, with `error`, when there is no session bus.
  bool Connect(std::string& error);
  _GDBusConnection* Connection() const { return m_connection; }
  _GMainContext* Context() const { return m_context; }
  // A signal subscription (its id) that ends with the bus.
  void Watch(unsigned subscription);
  // Delivers the signals that have arrived.
  void Pump();
  // True once the connection is gone (never made, or closed by the bus).
  bool Closed() const;

 private:
  _GMainContext* m_context;
  _GDBusConnection* m_connection = nullptr;
  std::vector<unsigned> m_watches;
};

}  // namespace brellix::platform
