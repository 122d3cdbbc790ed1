/*
 * Runs a private dbus-daemon and answers on it as a desktop portal that refuses each session. The
 * constructor starts the daemon, then a new thread connects, registers the objects and takes the
 * names in Serve before it runs a GLib main loop. The constructor waits for Serve to finish, so
 * Ready, Error and Address are settled when it returns, and only the session count changes
 * afterwards.
 */
#include "tests/kde/FakePortal.h"

#include <gio/gio.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "platform/SessionBus.h"

namespace brellix::test {

namespace {

constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.portal.RemoteDesktop">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="AvailableDeviceTypes" type="u" access="read"/>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.ScreenCast">
    <property name="AvailableSourceTypes" type="u" access="read"/>
    <property name="AvailableCursorModes" type="u" access="read"/>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)";

// RemoteDesktop: a pointer (2), version 2. ScreenCast: monitors (1), the
// cursor hidden (1), version 5.
GVariant* Property(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                   const gchar* name, GError**, gpointer) {
  const bool remote = g_str_equal(interface, "org.freedesktop.portal.RemoteDesktop");
  if (g_str_equal(name, "version")) return g_variant_new_uint32(remote ? 2 : 5);
  if (g_str_equal(name, "AvailableDeviceTypes")) return g_variant_new_uint32(2);
  return g_variant_new_uint32(1);
}

// `portal` is the user data given at registration: the address of m_sessionsAsked, not of the
// FakePortal. This runs on the serving thread while a test reads the count on its own, hence the
// atomic.
void Call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
          GDBusMethodInvocation* invocation, gpointer portal) {
  ++*static_cast<std::atomic<int>*>(portal);
  g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotAllowed",
                                             "this test's portal refuses every session");
}

const GDBusInterfaceVTable kVTable = {Call, Property, nullptr, {}};

}  // namespace

FakePortal::FakePortal() {
  if (!StartBus()) return;
  std::promise<void> started;
  std::future<void> ready = started.get_future();
  m_thread = std::thread([this, &started] {
    m_context = g_main_context_new();
    // Must come before Serve: GDBus delivers an object's calls to the context that was the
    // thread's default when the object was registered, and this is the one the loop runs.
    g_main_context_push_thread_default(m_context);
    m_loop = g_main_loop_new(m_context, FALSE);
    Serve();
    started.set_value();
    if (m_ready) g_main_loop_run(m_loop);
    g_main_context_pop_thread_default(m_context);
  });
  ready.wait();
}

bool FakePortal::StartBus() {
  char folder[] = "/tmp/brellix-fake-portal-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    m_error = "no folder for the bus";
    return false;
  }
  // Kept from here on, so that the destructor removes the folder even when the daemon does not
  // start.
  m_folder = folder;
  const std::string socket = m_folder + "/bus";
  const std::string listen = "--address=unix:path=" + socket;
  m_busPid = fork();
  if (m_busPid == 0) {
    execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", listen.c_str(),
           static_cast<char*>(nullptr));
    // Reached only when dbus-daemon cannot be run; _exit leaves without the exit handlers the
    // child inherited from the test program.
    _exit(127);
  }
  struct stat info {};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (m_busPid > 0 && stat(socket.c_str(), &info) != 0 &&
         std::chrono::steady_clock::now() < until) {
    usleep(20000);
  }
  if (m_busPid <= 0 || stat(socket.c_str(), &info) != 0) {
    m_error = "dbus-daemon did not start";
    return false;
  }
  m_address = "unix:path=" + socket;
  return true;
}

bool FakePortal::Own(const char* name) {
  GError* error = nullptr;
  // Flag 4 means do not queue: a name held by someone else is answered at once with 3, so any
  // answer but 1 counts as a failure.
  GVariant* reply = g_dbus_connection_call_sync(
      m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", name, 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
      -1, nullptr, &error);
  if (reply == nullptr) {
    m_error = error->message;
    g_error_free(error);
    return false;
  }
  guint32 answer = 0;
  g_variant_get(reply, "(u)", &answer);
  g_variant_unref(reply);
  // 1: the primary owner.
  if (answer != 1) m_error = std::string(name) + " is taken";
  return answer == 1;
}

void FakePortal::Serve() {
  // A connection of its own, never the process's shared one: the program
  // under test calls the portal from its own threads.
  m_connection = platform::OpenBusAt(m_address, m_error);
  if (m_connection == nullptr) return;
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, &error);
  if (node != nullptr) {
    for (GDBusInterfaceInfo** info = node->interfaces; *info != nullptr && error == nullptr;
         ++info) {
      g_dbus_connection_register_object(m_connection, "/org/freedesktop/portal/desktop", *info,
                                        &kVTable, &m_sessionsAsked, nullptr, &error);
    }
    g_dbus_node_info_unref(node);
  }
  if (error != nullptr) {
    m_error = error->message;
    g_error_free(error);
    return;
  }
  // The names come after the objects, so a client that sees the portal's name also finds its
  // interfaces. Both names must be won for m_ready.
  m_ready = Own("org.freedesktop.portal.Desktop") && Own("org.kde.KWin");
}

FakePortal::~FakePortal() {
  if (m_loop != nullptr) {
    // Quitting from inside the context matters: a quit made just before g_main_loop_run would be
    // lost, while a queued one waits until the loop runs.
    g_main_context_invoke(
        m_context,
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        m_loop);
  }
  if (m_thread.joinable()) m_thread.join();
  platform::CloseSessionBus(m_connection);
  if (m_loop != nullptr) g_main_loop_unref(m_loop);
  if (m_context != nullptr) g_main_context_unref(m_context);
  if (m_busPid > 0) {
    kill(m_busPid, SIGTERM);
    // Reaps the daemon, so no zombie stays behind and it has ended before its folder goes.
    waitpid(m_busPid, nullptr, 0);
  }
  if (!m_folder.empty()) std::filesystem::remove_all(m_folder);
}

}  // namespace brellix::test
