// The About box: its caption, size and labels, the title set on every show,
// the background click that closes it, and the two links with what they open;
// the links of the box and of Help when the desktop cannot open them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <vector>

#include "engine/ProductInfo.h"
#include "engine/uFunctionLinks.h"
#include "tests/support/OwnPath.h"
#include "ui/UAbout.h"
#include "ui/uBaseMain.h"

namespace brellix {
namespace {

using test::OwnPath;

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
    // No xdg-open: the links go to Qt's handlers, here the recorder.
    for (const char* scheme : {"https", "http", "mailto"})
      QDesktopServices::setUrlHandler(QLatin1String(scheme), &recorder, "Open");
  }
  void TearDown() override {
    for (const char* scheme : {"https", "http", "mailto"})
      QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
  }

  OwnPath path;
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
  EXPECT_EQ(box.windowTitle(), QStringLiteral("About Brellix"));
  EXPECT_EQ(box.size(), QSize(237, 150));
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

TEST_F(AboutTest, CloseClosesIt) {
  TFMAbout box;
  box.show();
  ASSERT_NE(box.btnClose(), nullptr);
  EXPECT_EQ(box.btnClose()->text(), QStringLiteral("Close"));
  EXPECT_TRUE(box.rect().contains(box.btnClose()->geometry()));
  // Below the labels.
  EXPECT_GE(box.btnClose()->y(), box.Label7()->geometry().bottom());
  box.btnClose()->click();
  EXPECT_FALSE(box.isVisible());
}

TEST_F(AboutTest, AboutReturnsAtOnceAndTheMainWindowTakesNoInputMeanwhile) {
  TBaseForm form;
  form.show();
  form.m1Click(form.m1);  // returns: no event loop of its own
  auto* box = form.findChild<TFMAbout*>();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  EXPECT_EQ(box->Label1()->text(), QStringLiteral("Brellix 2.2"));
  QPointer<TFMAbout> guarded(box);
  box->btnClose()->click();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guarded.isNull()) << "the box is freed when it closes";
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

// A desktop without a web browser or mail client.
class LinkFailedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    for (const char* name : {"BROWSER", "DEFAULT_BROWSER"}) {
      saved.emplace_back(name, qgetenv(name));
      qunsetenv(name);
    }
  }
  void TearDown() override {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (qobject_cast<QMessageBox*>(widget) != nullptr) delete widget;
    for (const auto& [name, value] : saved) qputenv(name, value);
  }

  // An xdg-open that records its argument and exits with `status`; 3 is
  // what the real one answers when it finds no program for the address.
  void UseXdgOpen(int status) {
    const QString stub = path.FilePath("xdg-open");
    QFile script(stub);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1'\nexit %2\n")
                     .arg(path.FilePath("opened"))
                     .arg(status)
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  QString Opened() const {
    QFile file(path.FilePath("opened"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
  }

  // Lets the event loop run until `done` holds, for at most ten seconds.
  static bool RunUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
  }

  static QMessageBox* FailureBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box != nullptr && box->objectName() == QLatin1String("LinkFailedBox") && box->isVisible())
        return box;
    }
    return nullptr;
  }

  OwnPath path;
  std::vector<std::pair<const char*, QByteArray>> saved;
};

// Each link: what it is clicked by, and the address its failure shows.
struct LinkCase {
  const char* name;
  QString address;
  QString handed;  // what xdg-open receives
  std::function<void(TBaseForm&, TFMAbout&)> click;
};

std::vector<LinkCase> LinkCases() {
  return {
      // The help page of the source tree: the test runs in a build tree.
      {"Help", HelpPagePath(), QUrl::fromLocalFile(HelpPagePath()).toString(QUrl::FullyEncoded),
       [](TBaseForm& form, TFMAbout&) { form.m2Click(form.m2); }},
      {"web link", "https://brellix.example.org/", "https://brellix.example.org/",
       [](TBaseForm&, TFMAbout& box) {
         Click(box.Label5(), {3, 3});
       }},
      {"mail link", "support@brellix.example.org", "mailto:support@brellix.example.org",
       [](TBaseForm&, TFMAbout& box) {
         Click(box.Label7(), {3, 3});
       }},
  };
}

TEST_F(LinkFailedTest, AHandlerThatGivesUpBringsAMessageWithTheAddress) {
  UseXdgOpen(3);
  for (const LinkCase& link : LinkCases()) {
    SCOPED_TRACE(link.name);
    TBaseForm form;
    form.show();
    TFMAbout box(&form);
    box.show();
    link.click(form, box);
    ASSERT_TRUE(RunUntil([] { return FailureBox() != nullptr; })) << "no message";
    QMessageBox* message = FailureBox();
    EXPECT_TRUE(message->text().contains(link.address)) << message->text().toStdString();
    EXPECT_EQ(message->windowTitle(), QStringLiteral("Brellix 2.2"));
    EXPECT_EQ(message->icon(), QMessageBox::Warning);
    // The address can be selected and copied.
    EXPECT_TRUE(message->textInteractionFlags() & Qt::TextSelectableByMouse);
    // Over the window whose command it answers, and not holding up others.
    const QWidget* asker = std::string(link.name) == "Help" ? static_cast<QWidget*>(&form) : &box;
    EXPECT_EQ(message->parentWidget(), asker);
    EXPECT_NE(message->windowModality(), Qt::ApplicationModal);
    EXPECT_FALSE(message->testAttribute(Qt::WA_QuitOnClose));
    EXPECT_EQ(Opened().split(QLatin1Char('\n')).constLast(), link.handed);
    message->close();
    EXPECT_TRUE(RunUntil([] { return FailureBox() == nullptr; }));
  }
}

TEST_F(LinkFailedTest, NoHandlerAtAllBringsTheMessageAtOnce) {
  // No xdg-open and no browser on PATH: Qt finds nothing to start.
  for (const LinkCase& link : LinkCases()) {
    SCOPED_TRACE(link.name);
    TBaseForm form;
    TFMAbout box(&form);
    box.show();
    link.click(form, box);
    QMessageBox* message = FailureBox();
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->text().contains(link.address)) << message->text().toStdString();
    message->close();
  }
  QString reported;
  EXPECT_FALSE(OpenWebPage([&](const QString& address) { reported = address; }));
  EXPECT_EQ(reported, QStringLiteral("https://brellix.example.org/"));
  EXPECT_FALSE(OpenMailMessage([&](const QString& address) { reported = address; }));
  EXPECT_EQ(reported, QStringLiteral("support@brellix.example.org"));
}

TEST_F(LinkFailedTest, AHandlerThatOpensTheLinkBringsNoMessage) {
  UseXdgOpen(0);
  TBaseForm form;
  TFMAbout box(&form);
  box.show();
  int reports = 0;
  EXPECT_TRUE(OpenWebPage([&](const QString&) { ++reports; }));
  for (const LinkCase& link : LinkCases()) link.click(form, box);
  ASSERT_TRUE(RunUntil([&] { return Opened().count(QLatin1Char('\n')) == 3; }))
      << Opened().toStdString();
  // Every handler has ended and its end has been seen.
  EXPECT_TRUE(RunUntil([] { return App().findChildren<QProcess*>().isEmpty(); }));
  EXPECT_EQ(reports, 0);
  EXPECT_EQ(FailureBox(), nullptr);
}

}  // namespace
}  // namespace brellix

#include "about_box.moc"
