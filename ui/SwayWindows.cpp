/*
 * Talks to sway over its IPC socket and turns the JSON answers into screen rectangles for one
 * process's windows. AskSway sends one request without payload and returns the raw answer body.
 * SwayWindowAreas takes two such bodies, picks the output whose pixels serve as the coordinate
 * system, and has Walk collect the areas recursively. The two functions share no state: the caller
 * carries the answers between them.
 */
#include "ui/SwayWindows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace brellix {

namespace {

struct Layout {
  double x = 0, y = 0, scale = 1;
};

// Casting a double outside the int32_t range is undefined behaviour, so the value is limited
// first.
int32_t Clamp32(double value) {
  return static_cast<int32_t>(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
}

// Walks the tree: every window node (one with a pid) of `pid`.
void Walk(const QJsonObject& node, qint64 pid, const Layout& primary, std::vector<TArea>& areas,
          int& windows) {
  if (node.value(QLatin1String("pid")).toInteger(-1) == pid) {
    // Counted before the visibility test, so a hidden window raises the count but adds no area.
    ++windows;
    if (node.value(QLatin1String("visible")).toBool()) {
      const QJsonObject rect = node.value(QLatin1String("rect")).toObject();
      const QJsonObject deco = node.value(QLatin1String("deco_rect")).toObject();
      const double left = rect.value(QLatin1String("x")).toDouble();
      // The top moves up by the title bar: y 130 with a decoration height of 24 gives 106. A
      // missing deco_rect counts as height 0.
      const double top = rect.value(QLatin1String("y")).toDouble() -
                         deco.value(QLatin1String("height")).toDouble();
      const double right = left + rect.value(QLatin1String("width")).toDouble();
      const double bottom = rect.value(QLatin1String("y")).toDouble() +
                            rect.value(QLatin1String("height")).toDouble();
      const auto x = [&](double lx) { return (lx - primary.x) * primary.scale; };
      const auto y = [&](double ly) { return (ly - primary.y) * primary.scale; };
      // Rounded outwards so that partly covered pixels belong to the area: with the output at 0
      // and scale 1.5, a span from 101 to 135 becomes 151.5 to 202.5, stored as 151 to 203.
      areas.push_back({Clamp32(std::floor(x(left))), Clamp32(std::floor(y(top))),
                       Clamp32(std::ceil(x(right))), Clamp32(std::ceil(y(bottom)))});
    }
  }
  for (const char* list : {"nodes", "floating_nodes"}) {
    for (const QJsonValue child : node.value(QLatin1String(list)).toArray()) {
      Walk(child.toObject(), pid, primary, areas, windows);
    }
  }
}

}  // namespace

bool SwayWindowAreas(const QByteArray& Tree, const QByteArray& Outputs, qint64 Pid,
                     std::vector<TArea>& Areas, int& Windows) {
  Areas.clear();
  Windows = 0;
  const QJsonDocument tree = QJsonDocument::fromJson(Tree);
  const QJsonDocument outputs = QJsonDocument::fromJson(Outputs);
  if (!tree.isObject() || !outputs.isArray()) return false;
  QJsonObject primary;
  for (const QJsonValue value : outputs.array()) {
    const QJsonObject output = value.toObject();
    if (!output.value(QLatin1String("active")).toBool(true)) continue;
    const QJsonObject rect = output.value(QLatin1String("rect")).toObject();
    if (primary.isEmpty()) primary = output;
    if (rect.value(QLatin1String("x")).toInteger() == 0 &&
        rect.value(QLatin1String("y")).toInteger() == 0) {
      primary = output;
      break;
    }
  }
  if (primary.isEmpty()) return false;
  const QString transform = primary.value(QLatin1String("transform")).toString();
  // Walk only shifts and scales, which cannot express a rotated or flipped output. A missing
  // transform counts as normal.
  if (!transform.isEmpty() && transform != QLatin1String("normal")) return false;
  const QJsonObject rect = primary.value(QLatin1String("rect")).toObject();
  const Layout layout{rect.value(QLatin1String("x")).toDouble(),
                      rect.value(QLatin1String("y")).toDouble(),
                      primary.value(QLatin1String("scale")).toDouble(1.0)};
  Walk(tree.object(), Pid, layout, Areas, Windows);
  // True even when no window matched; Areas is then empty and Windows 0.
  return true;
}

QByteArray AskSway(int Type) {
#ifdef Q_OS_LINUX
  const QByteArray path = qgetenv("SWAYSOCK");
  // The strict bound leaves room for the terminating zero, which the zeroed address supplies.
  if (path.isEmpty() || size_t(path.size()) >= sizeof(sockaddr_un::sun_path)) return {};
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  // A sway that does not answer at once must not hold up a click tick.
  timeval patience{0, 200000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
  QByteArray answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    // "i3-ipc", the payload's length and the message type, both 32-bit in
    // the machine's byte order, and no payload.
    char request[14] = {'i', '3', '-', 'i', 'p', 'c'};
    const uint32_t length = 0;
    const uint32_t type = uint32_t(Type);
    std::memcpy(request + 6, &length, 4);
    std::memcpy(request + 10, &type, 4);
    char header[14];
    size_t have = 0;
    if (::write(fd, request, sizeof request) == ssize_t(sizeof request)) {
      // A stream socket may deliver the header in pieces; end of stream, an error or a timeout
      // ends the loop early.
      while (have < sizeof header) {
        const ssize_t got = ::read(fd, header + have, sizeof header - have);
        if (got <= 0) break;
        have += size_t(got);
      }
    }
    // Stays 0 when the header is short or does not match, which skips the body and returns an
    // empty answer.
    uint32_t size = 0;
    if (have == sizeof header && std::memcmp(header, "i3-ipc", 6) == 0) {
      std::memcpy(&size, header + 6, 4);
    }
    // A tree of a few thousand windows stays far below this.
    if (size > 0 && size < (64u << 20)) {
      answer.resize(qsizetype(size));
      size_t read = 0;
      while (read < size) {
        const ssize_t got = ::read(fd, answer.data() + read, size - read);
        if (got <= 0) break;
        read += size_t(got);
      }
      // A partial body is dropped, so the caller gets a whole answer or none.
      if (read < size) answer.clear();
    }
  }
  ::close(fd);
  return answer;
#else
  (void)Type;
  return {};
#endif
}

}  // namespace brellix
