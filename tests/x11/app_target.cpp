// A window for the program tests: it shows a known picture and reports every
// mouse button event it receives on stdout, one line each:
//   press <button> <x> <y>     release <button> <x> <y>
// with screen coordinates. Usage: app_target <left> <top>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kPictureLeft = 40;
constexpr int kPictureTop = 40;
constexpr int kPictureWidth = 48;
constexpr int kPictureHeight = 32;

// Colours found nowhere else on the test desktop.
QImage MakePicture() {
  QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      image.setPixel(x, y, qRgb(30 + 4 * x, 220 - 5 * y, (x * 29 + y * 11) % 256));
    }
  }
  return image;
}

class Target : public QWidget {
 public:
  Target() : m_picture(MakePicture()) {
    setWindowTitle(QStringLiteral("brellix-test-target"));
    setFixedSize(200, 150);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(200, 200, 200));
    painter.drawImage(kPictureLeft, kPictureTop, m_picture);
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

  QImage m_picture;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Target target;
  if (argc >= 3) target.move(std::atoi(argv[1]), std::atoi(argv[2]));
  target.show();
  return app.exec();
}
