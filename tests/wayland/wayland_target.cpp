// A native Wayland window for the Wayland tests. Its pixels are
// WaylandTargetPixel (tests/wayland/WaylandTarget.h); it reports every mouse
// button event it receives on stdout, one line each, with coordinates inside
// the window:
//   ready                       (once, after the first paint)
//   press <button> <x> <y>      double <button> <x> <y>      release <button> <x> <y>
// Buttons are Qt's numbers: 1 left, 2 right, 4 middle.
//
// Usage: wayland_target <app_id> <width> <height>
// The compositor's rules for the app_id place the window.
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <cstdio>
#include <cstdlib>

#include "tests/wayland/WaylandTarget.h"

namespace {

class Target : public QRasterWindow {
 public:
  Target(int width, int height) : m_picture(width, height, QImage::Format_RGB32) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        m_picture.setPixel(x, y, 0xff000000u | brellix::test::WaylandTargetPixel(x, y));
      }
    }
    setMinimumSize(QSize(width, height));
    setMaximumSize(QSize(width, height));
    resize(width, height);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.drawImage(0, 0, m_picture);
    if (!m_ready) {
      m_ready = true;
      Say("ready");
    }
  }
  void mousePressEvent(QMouseEvent* event) override { Report("press", event); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { Report("double", event); }
  void mouseReleaseEvent(QMouseEvent* event) override { Report("release", event); }

 private:
  static void Say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
  }
  static void Report(const char* what, QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    std::printf("%s %d %d %d\n", what, static_cast<int>(event->button()), at.x(), at.y());
    std::fflush(stdout);
  }

  QImage m_picture;
  bool m_ready = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: wayland_target <app_id> <width> <height>\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "wayland");
  QGuiApplication app(argc, argv);
  QGuiApplication::setDesktopFileName(QString::fromLocal8Bit(argv[1]));
  Target target(std::atoi(argv[2]), std::atoi(argv[3]));
  target.show();
  return app.exec();
}
