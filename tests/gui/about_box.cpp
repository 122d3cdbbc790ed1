// The About box: its caption, size and labels, the title set on every show,
// the background click that closes it, and the two links with what they open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <vector>

#include "engine/ProductInfo.h"
#include "engine/uFunctionLinks.h"
#include "ui/UAbout.h"

namespace brellix {
namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "about_box";
  static char* argv[] = {name, nullptr};
  // Never destroyed: at exit Qt's own globals may already be gone.
  static auto* app = new QApplication(argc, argv);
  return *app;
}

// Stands in for the desktop's browser and mail client: records every
// address handed to them.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  std::vector<QString> opened;
 public slots:
  void Open(const QUrl& url) { opened.push_back(url.toString()); }
};

class AboutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    for (const char* scheme : {"https", "http", "mailto"})
      QDesktopServices::setUrlHandler(QLatin1String(scheme), &recorder, "Open");
  }
  void TearDown() override {
    for (const char* scheme : {"https", "http", "mailto"})
      QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
  }

  UrlRecorder recorder;
};

// A press and release of `button` at `at`, as the window system sends them.
void Click(QWidget* target, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  const QPointF global(target->mapToGlobal(at));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, button, button, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, button, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

TEST_F(AboutTest, BoxAndLabelsAreLaidOutAsDesigned) {
  TFMAbout box;
  box.show();
  EXPECT_EQ(box.windowTitle(), QStringLiteral("About "));
  EXPECT_EQ(box.size(), QSize(237, 118));
  EXPECT_EQ(box.minimumSize(), box.maximumSize()) << "fixed size";
  EXPECT_TRUE(box.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(box.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(box.windowFlags() & Qt::WindowMaximizeButtonHint);

  struct Case {
    const char* name;
    QRect geometry;  // an empty size: the label takes the size of its text
    QString text;
    bool link;
  };
  const std::vector<Case> cases = {
      {"Label1", {38, 11, 183, 16}, "Brellix 2.2", false},
      {"Label2", {18, 34, 220, 18}, ProductInfo::kMakerNotice, false},
      {"Label4", {22, 65, 0, 0}, "Web: ", false},
      {"Label5", {64, 67, 227, 13}, "https://brellix.example.org/", true},
      {"Label6", {22, 89, 0, 0}, "Email: ", false},
      {"Label7", {64, 91, 213, 13}, "support@brellix.example.org", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* label = box.findChild<QLabel*>(QLatin1String(c.name));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), c.text);
    EXPECT_EQ(label->pos(), c.geometry.topLeft());
    if (c.geometry.isEmpty()) {
      EXPECT_EQ(label->size(), label->sizeHint());
    } else {
      EXPECT_EQ(label->size(), c.geometry.size());
    }
    EXPECT_FALSE(label->autoFillBackground()) << "transparent";
    EXPECT_EQ(label->font().underline(), c.link);
    EXPECT_EQ(label->cursor().shape(), c.link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (c.link) {
      EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0, 255));
      EXPECT_EQ(label->font().pixelSize(), 11);
    }
  }
  EXPECT_TRUE(box.Label1()->font().bold());
  EXPECT_EQ(box.Label1()->font().pixelSize(), 13);
  EXPECT_FALSE(box.Label2()->font().bold());
}

TEST_F(AboutTest, EveryShowSetsTheTitleAgain) {
  TFMAbout box;
  box.show();
  EXPECT_EQ(box.Label1()->text(), QStringLiteral("Brellix 2.2"));
  box.hide();
  box.Label1()->setText(QStringLiteral("changed"));
  box.show();
  EXPECT_EQ(box.Label1()->text(), QStringLiteral("Brellix 2.2"));
}

TEST_F(AboutTest, ClickOnTheBackgroundClosesTheModalBox) {
  TFMAbout box;
  bool stillOpenAfterLabelClicks = false;
  QTimer::singleShot(0, &box, [&] {
    // Clicks on the plain labels are theirs: the box stays open.
    for (QLabel* label : {box.Label1(), box.Label2(), box.Label4(), box.Label6()})
      Click(label, {2, 2});
    stillOpenAfterLabelClicks = box.isVisible();
    Click(&box, {5, 110});
  });
  EXPECT_EQ(box.exec(), QDialog::Rejected);
  EXPECT_TRUE(stillOpenAfterLabelClicks);
  EXPECT_FALSE(box.isVisible());
  EXPECT_TRUE(recorder.opened.empty());
}

TEST_F(AboutTest, RightClickOnTheBackgroundLeavesItOpen) {
  TFMAbout box;
  box.show();
  Click(&box, {5, 110}, Qt::RightButton);
  EXPECT_TRUE(box.isVisible());
}

TEST_F(AboutTest, LinksOpenTheAddressesTheyShow) {
  TFMAbout box;
  box.show();
  Click(box.Label5(), {3, 3});
  Click(box.Label7(), {3, 3});
  Click(box.Label5(), {3, 3}, Qt::RightButton);  // not a click of the link
  const std::vector<QString> expected = {box.Label5()->text(),
                                         QStringLiteral("mailto:") + box.Label7()->text()};
  EXPECT_EQ(recorder.opened, expected);
  EXPECT_EQ(recorder.opened.at(0), QStringLiteral("https://brellix.example.org/"));
  EXPECT_EQ(recorder.opened.at(1), QStringLiteral("mailto:support@brellix.example.org"));
  EXPECT_TRUE(box.isVisible()) << "a link click does not close the box";
}

TEST_F(AboutTest, LinkRoutinesAnswerTrueAndHandOverTheAddresses) {
  EXPECT_TRUE(OpenWebPage());
  EXPECT_TRUE(OpenMailMessage());
  EXPECT_EQ(recorder.opened,
            (std::vector<QString>{QStringLiteral("https://brellix.example.org/"),
                                  QStringLiteral("mailto:support@brellix.example.org")}));
}

}  // namespace
}  // namespace brellix

#include "about_box.moc"
