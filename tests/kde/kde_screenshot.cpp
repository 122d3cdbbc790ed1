// KWin's screenshot service called on its own, apart from the program's
// grab: the active screen, or the logical area X Y W H at the resolution of
// its output, as a binary PPM file, for the KDE tests to check the grab
// against.
//
// Usage: kde_screenshot FILE [X Y W H]
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QVariantMap>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2 && argc != 6) {
    std::fprintf(stderr, "usage: kde_screenshot FILE [X Y W H]\n");
    return 2;
  }
  int fds[2];
  if (pipe(fds) != 0) return 1;
  QByteArray bytes;
  std::thread reader([&bytes, fd = fds[0]] {
    char chunk[65536];
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, got);
  });
  QDBusMessage reply;
  {
    // The call holds a copy of the writing end: it goes before the reader
    // waits for the end of the pixels.
    const bool area = argc == 6;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
        QStringLiteral("org.kde.KWin.ScreenShot2"),
        area ? QStringLiteral("CaptureArea") : QStringLiteral("CaptureActiveScreen"));
    if (area) {
      call << std::atoi(argv[2]) << std::atoi(argv[3]) << static_cast<uint>(std::atoi(argv[4]))
           << static_cast<uint>(std::atoi(argv[5]));
    }
    const QVariantMap options{{QStringLiteral("include-cursor"), false},
                              {QStringLiteral("native-resolution"), true}};
    call << options << QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]));
    close(fds[1]);
    reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
  }
  reader.join();
  close(fds[0]);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    std::fprintf(stderr, "kde_screenshot: %s\n", qPrintable(reply.errorMessage()));
    return 1;
  }
  const QVariantMap results = qdbus_cast<QVariantMap>(reply.arguments().at(0));
  const int width = results.value(QStringLiteral("width")).toInt();
  const int height = results.value(QStringLiteral("height")).toInt();
  const int stride = results.value(QStringLiteral("stride")).toInt();
  const int format = results.value(QStringLiteral("format")).toInt();
  // 4, 5 and 6 are QImage's 32-bit 0xAARRGGBB formats.
  if (width <= 0 || height <= 0 || stride < width * 4 || bytes.size() < stride * height ||
      format < 4 || format > 6) {
    std::fprintf(stderr, "kde_screenshot: unexpected picture %dx%d stride %d format %d\n", width,
                 height, stride, format);
    return 1;
  }
  QFile out(QString::fromLocal8Bit(argv[1]));
  if (!out.open(QIODevice::WriteOnly)) return 1;
  out.write(QStringLiteral("P6\n%1 %2\n255\n").arg(width).arg(height).toLatin1());
  QByteArray rgb(width * 3, '\0');
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const unsigned char*>(bytes.constData()) + y * stride;
    for (int x = 0; x < width; ++x) {
      rgb[3 * x] = static_cast<char>(row[4 * x + 2]);
      rgb[3 * x + 1] = static_cast<char>(row[4 * x + 1]);
      rgb[3 * x + 2] = static_cast<char>(row[4 * x]);
    }
    out.write(rgb);
  }
  return 0;
}
