// A window for the program tests: it shows a known picture that the test can
// take away and bring back, and reports every mouse button event it receives
// on stdout, one line each:
//   press <button> <x> <y>     release <button> <x> <y>
// with screen coordinates.
//
// Usage: app_target <left> <top> [hover]
// With "hover" the picture gets a dark 3-pixel frame while the pointer is over
// the window, as toolkit buttons are drawn hovered.
// Commands on stdin, one a line, each acknowledged on stderr with "done":
//   hide           paint the picture over with the background
//   show           paint the picture again
//   clip <text>    put <text> on the clipboard for a paste
#include <unistd.h>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QSocketNotifier>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/TargetWindow.h"

namespace {

using namespace brellix::test;

QImage MakePicture() {
  QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) image.setPixel(x, y, 0xff000000u | PicturePixel(x, y));
  }
  return image;
}

class Target : public QWidget {
 public:
  explicit Target(bool hover)
      : m_picture(MakePicture()), m_commands(STDIN_FILENO, QSocketNotifier::Read), m_hover(hover) {
    setWindowTitle(QString::fromLatin1(kTargetTitle));
    setFixedSize(kTargetWidth, kTargetHeight);
    connect(&m_commands, &QSocketNotifier::activated, this, [this] { ReadCommand(); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgb(kTargetBackground));
    if (m_shown) painter.drawImage(kPictureLeft, kPictureTop, m_picture);
    if (m_shown && m_hover && m_hovered) {
      painter.setPen(
          QPen(QColor::fromRgb(kHoverFrame), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
      painter.drawRect(
          QRectF(kPictureLeft + 1.5, kPictureTop + 1.5, kPictureWidth - 3, kPictureHeight - 3));
    }
  }
  void enterEvent(QEnterEvent*) override {
    m_hovered = true;
    update();
  }
  void leaveEvent(QEvent*) override {
    m_hovered = false;
    update();
  }
  void mousePressEvent(QMouseEvent* event) override { Report("press", event); }
  // A second press soon after the first arrives as a double click.
  void mouseDoubleClickEvent(QMouseEvent* event) override { Report("press", event); }
  void mouseReleaseEvent(QMouseEvent* event) override { Report("release", event); }

 private:
  static void Report(const char* what, QMouseEvent* event) {
    const QPoint at = event->globalPosition().toPoint();
    std::printf("%s %d %d %d\n", what, static_cast<int>(event->button()), at.x(), at.y());
    std::fflush(stdout);
  }

  void ReadCommand() {
    char buffer[256];
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
      m_commands.setEnabled(false);  // the test has gone
      return;
    }
    m_pending.append(buffer, static_cast<size_t>(got));
    for (size_t end; (end = m_pending.find('\n')) != std::string::npos;) {
      const std::string line = m_pending.substr(0, end);
      m_pending.erase(0, end + 1);
      if (line == "hide" || line == "show") {
        m_shown = line == "show";
        repaint();
      } else if (line.rfind("clip ", 0) == 0) {
        QApplication::clipboard()->setText(QString::fromStdString(line.substr(5)));
      }
      // The server has the new picture or the clipboard's owner before the
      // test hears "done".
      QGuiApplication::sync();
      std::fprintf(stderr, "done\n");
      std::fflush(stderr);
    }
  }

  QImage m_picture;
  QSocketNotifier m_commands;
  std::string m_pending;
  bool m_shown = true;
  bool m_hover;
  bool m_hovered = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Target target(argc >= 4 && std::string(argv[3]) == "hover");
  if (argc >= 3) target.move(std::atoi(argv[1]), std::atoi(argv[2]));
  target.show();
  return app.exec();
}
