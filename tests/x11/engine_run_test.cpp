#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ClickForm.h"
#include "engine/uBaseCtrl.h"
#include "engine/uFunction.h"
#include "image/BitmapData.h"
#include "platform/Native.h"

namespace brellix {
namespace {

constexpr int kPictureWidth = 40;
constexpr int kPictureHeight = 30;
const QPoint kPictureAt(90, 70);  // inside the window

// A picture of colours found nowhere else on the desktop.
QImage MakePicture() {
  QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      image.setPixel(x, y, qRgb(200 - 3 * y, 13 + 6 * x, (x * 31 + y * 17) % 256));
    }
  }
  return image;
}

// The picture text of `image`: a BMP stream written by the pixel buffer.
std::string PictureTextOf(const QImage& image) {
  TBDBitmapData data;
  EXPECT_TRUE(data.SetSize(image.width(), image.height()));
  for (int y = 0; y < image.height(); ++y) {
    uint8_t* row = data.Bits() + static_cast<int64_t>(image.height() - 1 - y) * data.LineBytes();
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      row[3 * x] = static_cast<uint8_t>(qBlue(pixel));
      row[3 * x + 1] = static_cast<uint8_t>(qGreen(pixel));
      row[3 * x + 2] = static_cast<uint8_t>(qRed(pixel));
    }
  }
  TMemoryStream stream;
  EXPECT_TRUE(data.SaveToStream(&stream));
  return StreamToBase64(stream);
}

// Shows the picture and records every mouse button event it receives.
class TargetWindow : public QWidget {
 public:
  // Unmanaged by the window manager: openbox holds a passive grab on the
  // windows it manages for click-to-focus, and under load it then loses
  // presses that follow each other within a millisecond (a double click).
  explicit TargetWindow(QImage picture)
      : QWidget(nullptr, Qt::X11BypassWindowManagerHint), m_picture(std::move(picture)) {
    setWindowTitle("click target");
    resize(240, 180);
    setCursor(Qt::ArrowCursor);
  }

  struct Received {
    const char* kind;
    Qt::MouseButton button;
    QPoint at;  // screen position
  };
  std::vector<Received> events;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.drawImage(kPictureAt, m_picture);
  }
  void mousePressEvent(QMouseEvent* e) override { Record("press", e); }
  void mouseReleaseEvent(QMouseEvent* e) override { Record("release", e); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { Record("dblclick", e); }

 private:
  void Record(const char* kind, QMouseEvent* e) {
    events.push_back({kind, e->button(), e->globalPosition().toPoint()});
  }
  QImage m_picture;
};

class RecordingForm : public IClickForm {
 public:
  void SetCaption(const QString& caption) override { lastCaption = caption; }
  void btnStopClick(QObject*) override {
    ++stopClicks;
    if (ctrl != nullptr) ctrl->Stop();
  }
  TBaseCtrl* ctrl = nullptr;
  QString lastCaption;
  int stopClicks = 0;
};

// Lets the event loop run until `done`, or a generous limit.
bool WaitFor(const std::function<bool()>& done, int limitMs = 20000) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!done()) {
    if (elapsed.hasExpired(limitMs)) return false;
    QTest::qWait(20);
  }
  return true;
}

TEST(ClickRun, ClicksThePictureOnTheRealScreen) {
  std::string error;
  std::unique_ptr<platform::IScreenCapture> screen = platform::CreateNativeScreen(error);
  ASSERT_TRUE(screen) << error;
  std::unique_ptr<platform::IPointer> pointer = platform::CreateNativePointer(error);
  ASSERT_TRUE(pointer) << error;

  const QImage picture = MakePicture();
  TargetWindow window(picture);
  window.move(300, 200);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  // The click point: the picture's centre, where the picture search puts it.
  const QPoint centre =
      window.mapToGlobal(kPictureAt + QPoint(kPictureWidth / 2, kPictureHeight / 2));
  const std::string text = PictureTextOf(picture);
  TMouseObj probe;
  probe.PictureText = text;
  ASSERT_NE(probe.GetPictureData(), nullptr);
  TPoint found = kNotFound;
  ASSERT_TRUE(WaitFor([&] {
    FindPicturePoint(*screen, probe.GetPictureData(), 0, 0, screen->ScreenWidth(),
                     screen->ScreenHeight(), 100, found);
    return found.X != -1;
  })) << "the picture never showed on the screen";
  ASSERT_EQ(QPoint(found.X, found.Y), centre);

  const struct {
    uint8_t action;
    std::vector<const char*> perClick;
  } cases[] = {
      {0, {"press", "release"}},
      {1, {"press", "release", "dblclick", "release"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "MouseAction " << int(c.action));
    pointer->SetCursorPos(20, 20);  // away from the picture
    ASSERT_TRUE(WaitFor([&] { return pointer->GetCursorPos() == TPoint{20, 20}; }));
    QTest::qWait(50);
    window.events.clear();

    TBaseCtrl ctrl(*screen, *pointer);
    RecordingForm form;
    form.ctrl = &ctrl;
    ctrl.PositionKind = 3;
    ctrl.PictureText = text;
    ctrl.IntervalMs = 100;
    ctrl.StopMode = 1;
    ctrl.RepeatTimes = 3;
    ctrl.MouseAction = c.action;
    ctrl.Start(&form);

    const size_t expectedEvents = 3 * c.perClick.size();
    ASSERT_TRUE(WaitFor([&] { return form.stopClicks > 0; })) << "the run did not end";
    EXPECT_TRUE(WaitFor([&] { return window.events.size() >= expectedEvents; }, 5000));
    QTest::qWait(300);  // nothing more may come

    EXPECT_EQ(form.stopClicks, 1);
    EXPECT_FALSE(ctrl.Running());
    EXPECT_EQ(ctrl.Count(), 3);
    EXPECT_EQ(form.lastCaption, "Brellix 2.2   times:3");
    ASSERT_EQ(window.events.size(), expectedEvents);
    for (size_t i = 0; i < expectedEvents; ++i) {
      SCOPED_TRACE(i);
      EXPECT_STREQ(window.events[i].kind, c.perClick[i % c.perClick.size()]);
      EXPECT_EQ(window.events[i].button, Qt::LeftButton);
      EXPECT_EQ(window.events[i].at, centre);
    }
    EXPECT_EQ(pointer->GetCursorPos(), (TPoint{centre.x(), centre.y()}));
  }
}

}  // namespace
}  // namespace brellix

int main(int argc, char** argv) {
  // The real desktop of the X test session.
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  // Clicks of ticks 100 ms apart would otherwise pair up into double clicks;
  // the two clicks of one double click come back to back, well within this.
  QGuiApplication::styleHints()->setMouseDoubleClickInterval(40);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
