#pragma once

// The session bus as the desktop services of GNOME and KDE use it: a
// private connection of their own, method calls with a bounded wait, and the
// question whether a service is there. Plain C++ callers see only opaque
// GLib types.

#include <string>

struct _GDBusConnection;
struct _GVariant;
struct _GVariantType;
struct _GUnixFDList;

namespace brellix::platform {

// A private connection to the session bus, closed by CloseSessionBus; null
// with `error` set when there is no session bus.
_GDBusConnection* OpenSessionBus(std::string& error);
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

}  // namespace brellix::platform
