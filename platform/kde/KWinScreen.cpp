#include "platform/kde/KWinScreen.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstring>
#include <thread>

#include "platform/CaptureRows.h"
#include "platform/SessionBus.h"
#include "platform/wayland/WaylandPixels.h"

namespace brellix::platform {

namespace {

constexpr const char* kName = "org.kde.KWin";
constexpr const char* kPath = "/org/kde/KWin/ScreenShot2";
constexpr const char* kInterface = "org.kde.KWin.ScreenShot2";
constexpr const char* kRefused = "org.kde.KWin.ScreenShot2.Error.NoAuthorized";
constexpr const char* kUnknownObject = "org.freedesktop.DBus.Error.UnknownObject";
constexpr int kPipeWaitMs = 5000;

// QImage's formats as KWin names them, as wl_shm byte orders; false for a
// format the grab cannot read.
bool ShmFormatOfImage(uint32_t imageFormat, uint32_t& shmFormat) {
  switch (imageFormat) {
    case 4:  // RGB32
      shmFormat = WL_SHM_FORMAT_XRGB8888;
      return true;
    case 5:  // ARGB32
    case 6:  // ARGB32_Premultiplied
      shmFormat = WL_SHM_FORMAT_ARGB8888;
      return true;
    case 16:  // RGBX8888
      shmFormat = WL_SHM_FORMAT_XBGR8888;
      return true;
    case 17:  // RGBA8888
    case 18:  // RGBA8888_Premultiplied
      shmFormat = WL_SHM_FORMAT_ABGR8888;
      return true;
    default:
      return false;
  }
}

// Everything written into `fd` until its last writer closes it, or nothing
// new comes for a while.
std::vector<uint8_t> ReadToEnd(int fd) {
  std::vector<uint8_t> bytes;
  uint8_t chunk[1 << 16];
  for (;;) {
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, kPipeWaitMs) <= 0) break;
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return bytes;
}

}  // namespace

std::string KWinRefusalText(const char* service, const char* entryKey) {
  return std::string("KWin does not let this program use ") + service +
         ": it serves only installed programs whose desktop entry lists it in " + entryKey +
         ". Install Brellix (cmake --install) and run the installed program.";
}

bool KWinScreen::Offered() {
  std::string error;
  _GDBusConnection* connection = OpenSessionBus(error);
  if (connection == nullptr) return false;
  const bool offered = NameHasOwner(connection, kName);
  CloseSessionBus(connection);
  return offered;
}

std::unique_ptr<KWinScreen> KWinScreen::Create(std::string& error) {
  std::unique_ptr<KWinScreen> screen(new KWinScreen());
  screen->m_connection = OpenSessionBus(error);
  if (screen->m_connection == nullptr) return nullptr;
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    error = "no Wayland compositor answers";
    return nullptr;
  }
  const bool found = FindKWinPrimaryOutput(display, screen->m_output, error);
  wl_display_disconnect(display);
  if (!found) return nullptr;
  // A pixel of the output, to hear at once whether KWin serves this program.
  Shot shot;
  if (!screen->Take(screen->m_output.X, screen->m_output.Y, 1, 1, shot)) {
    error = screen->m_problem;
    return nullptr;
  }
  error.clear();
  return screen;
}

KWinScreen::~KWinScreen() {
  CloseSessionBus(m_connection);
}

CaptureResult KWinScreen::Fail(CaptureResult result, std::string problem) {
  m_problem = std::move(problem);
  return result;
}

bool KWinScreen::Take(int32_t x, int32_t y, int32_t width, int32_t height, Shot& shot) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    m_problem = "no pipe for KWin's screenshot";
    return false;
  }
  GUnixFDList* list = g_unix_fd_list_new();
  const int handle = g_unix_fd_list_append(list, fds[1], nullptr);
  close(fds[1]);
  // KWin writes the pixels after its answer, from a thread of its own; read
  // them as they come so that a full pipe never holds it up.
  std::vector<uint8_t> bytes;
  std::thread reader([&bytes, fd = fds[0]] { bytes = ReadToEnd(fd); });

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "include-cursor", g_variant_new_boolean(FALSE));
  g_variant_builder_add(&options, "{sv}", "native-resolution", g_variant_new_boolean(TRUE));
  std::string error;
  GVariant* reply = nullptr;
  if (width > 0) {
    reply = CallMethod(m_connection, "KWin", kName, kPath, kInterface, "CaptureArea",
                       g_variant_new("(iiuua{sv}h)", x, y, static_cast<uint32_t>(width),
                                     static_cast<uint32_t>(height), &options, handle),
                       G_VARIANT_TYPE("(a{sv})"), &error, list);
  } else {
    reply = CallMethod(m_connection, "KWin", kName, kPath, kInterface, "CaptureScreen",
                       g_variant_new("(sa{sv}h)", m_output.Name.c_str(), &options, handle),
                       G_VARIANT_TYPE("(a{sv})"), &error, list);
  }
  // Our copy of the writing end goes, so that the reader ends with KWin's.
  g_object_unref(list);
  reader.join();
  close(fds[0]);
  if (reply == nullptr) {
    if (error.find(kRefused) != std::string::npos) {
      m_problem = KWinRefusalText(kInterface, "X-KDE-DBUS-Restricted-Interfaces");
    } else if (error.find(kUnknownObject) != std::string::npos) {
      // KWin 6 takes screenshots only when it composites with OpenGL; with
      // software rendering alone (QPainter) the service is not there at all.
      m_problem = std::string("KWin offers no screenshots (") + kInterface +
                  "): it takes them only when it draws the desktop with OpenGL";
    } else {
      m_problem = error;
    }
    return false;
  }
  GVariant* results = g_variant_get_child_value(reply, 0);
  uint32_t w = 0, h = 0, stride = 0, format = 0;
  const gchar* type = nullptr;
  g_variant_lookup(results, "width", "u", &w);
  g_variant_lookup(results, "height", "u", &h);
  g_variant_lookup(results, "stride", "u", &stride);
  g_variant_lookup(results, "format", "u", &format);
  const bool raw = !g_variant_lookup(results, "type", "&s", &type) || std::strcmp(type, "raw") == 0;
  g_variant_unref(results);
  g_variant_unref(reply);
  if (!raw || !ShmFormatOfImage(format, shot.Format)) {
    m_problem = "KWin's screenshot comes in a format that cannot be read";
    return false;
  }
  if (w == 0 || h == 0 || w > 1u << 15 || h > 1u << 15 || stride < w * 4 ||
      bytes.size() < static_cast<size_t>(stride) * h) {
    m_problem = "KWin's screenshot is incomplete";
    return false;
  }
  shot.Width = static_cast<int32_t>(w);
  shot.Height = static_cast<int32_t>(h);
  shot.Stride = static_cast<int32_t>(stride);
  shot.Bytes = std::move(bytes);
  return true;
}

CaptureResult KWinScreen::Capture(int32_t left, int32_t top, int32_t width, int32_t height,
                                  uint8_t* bits, int32_t lineBytes) {
  m_problem.clear();
  if (!RowsHoldRectangle(bits, width, height, lineBytes)) {
    return Fail(CaptureResult::CaptureFailed, "no room for the rectangle");
  }
  const ClippedRect clip =
      ClipAndClearRows(left, top, width, height, m_output.Width, m_output.Height, bits, lineBytes);
  if (clip.Empty()) return CaptureResult::Ok;
  const int64_t x0 = clip.X0, y0 = clip.Y0, x1 = clip.X1, y1 = clip.Y1;

  // At scale 1 a logical area is the device pixels themselves; at any other
  // scale the area's edges need not fall on logical units, so the grab takes
  // the whole output at its own resolution and copies the area out.
  const bool whole = m_output.Scale != 1;
  Shot shot;
  const bool taken =
      whole ? Take(0, 0, 0, 0, shot)
            : Take(static_cast<int32_t>(m_output.X + x0), static_cast<int32_t>(m_output.Y + y0),
                   static_cast<int32_t>(x1 - x0), static_cast<int32_t>(y1 - y0), shot);
  if (!taken) {
    // KWin gone from the session bus (or the bus itself gone) never answers
    // again.
    if (m_lost || g_dbus_connection_is_closed(m_connection) || !NameHasOwner(m_connection, kName)) {
      m_lost = true;
      return Fail(CaptureResult::DesktopLost, "KWin has ended");
    }
    return CaptureResult::CaptureFailed;
  }
  const int64_t sx = whole ? x0 : 0, sy = whole ? y0 : 0;
  if (whole ? shot.Width != m_output.Width || shot.Height != m_output.Height
            : shot.Width != x1 - x0 || shot.Height != y1 - y0) {
    return Fail(CaptureResult::ExtractFailed, "KWin's screenshot does not have the area's size");
  }
  ShmFrame frame;
  frame.Format = shot.Format;
  frame.Data = shot.Bytes.data();
  frame.Width = shot.Width;
  frame.Height = shot.Height;
  frame.Stride = shot.Stride;
  if (!ConvertFrameToRows(frame, static_cast<int32_t>(sx), static_cast<int32_t>(sy),
                          static_cast<int32_t>(x1 - x0), static_cast<int32_t>(y1 - y0), bits,
                          lineBytes, height, static_cast<int32_t>(x0 - left),
                          static_cast<int32_t>(y0 - top))) {
    return Fail(CaptureResult::ExtractFailed, "KWin's screenshot cannot be read");
  }
  return CaptureResult::Ok;
}

}  // namespace brellix::platform
