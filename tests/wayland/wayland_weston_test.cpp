// A Wayland desktop without the wlroots screen-capture and virtual-pointer
// protocols (headless weston here, as GNOME and KDE Plasma): with an X
// server at hand the program runs on X11 and says once, on stderr and in a
// message box, that only X11 windows can be seen and clicked; without one it
// ends with status 2 and one line. Runs in the X test session
// (scripts/xsession.sh), which gives the X server.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "tests/wayland/wayland_session.h"

namespace brellix::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kNoProtocols =
    "brellix: this Wayland desktop offers programs no screen capture and virtual pointer "
    "protocols, and no X server answers: Brellix needs an X11 session here\n";
constexpr const char* kOnlyX11 =
    "brellix: this Wayland desktop offers programs no screen capture and no virtual pointer: "
    "only X11 windows can be seen and clicked in this session\n";

// Headless weston on a socket of its own, for the life of the object.
class Weston {
 public:
  Weston() {
    m_weston.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.remove(QStringLiteral("DISPLAY"));
    m_weston.setProcessEnvironment(environment);
    m_weston.start(QStringLiteral("weston"),
                   {QStringLiteral("--backend=headless-backend.so"),
                    QStringLiteral("--socket=brellix-weston"), QStringLiteral("--idle-time=0")});
    for (int i = 0; i < 100 && !Ready(); ++i) std::this_thread::sleep_for(50ms);
  }
  ~Weston() {
    m_weston.terminate();
    if (!m_weston.waitForFinished(5000)) m_weston.kill();
    m_weston.waitForFinished();
  }
  bool Ready() const { return QFile::exists(Socket()); }
  QString Socket() const { return m_runtime.path() + QStringLiteral("/brellix-weston"); }
  std::string Log() { return m_weston.readAll().toStdString(); }

 private:
  QTemporaryDir m_runtime;
  QProcess m_weston;
};

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "wayland_weston_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// The program's environment on weston, with the X display or without.
QProcessEnvironment OnWeston(const Weston& weston, bool withX) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("WAYLAND_DISPLAY"), weston.Socket());
  environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
  if (!withX) environment.remove(QStringLiteral("DISPLAY"));
  return environment;
}

TEST(WaylandWestonTest, WithoutAnXServerTheProgramEndsWithStatusTwoAndOneLine) {
  App();
  Weston weston;
  ASSERT_TRUE(weston.Ready()) << weston.Log();
  QProcess brellix;
  brellix.setProcessEnvironment(OnWeston(weston, false));
  brellix.start(QStringLiteral(BRELLIX_APP_PATH), {});
  ASSERT_TRUE(brellix.waitForFinished(20000));
  EXPECT_EQ(brellix.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(brellix.exitCode(), 2);
  EXPECT_EQ(brellix.readAllStandardError().toStdString(), kNoProtocols);
  EXPECT_EQ(brellix.readAllStandardOutput().toStdString(), "");
}

TEST(WaylandWestonTest, WithAnXServerTheProgramRunsOnX11AndSaysSoOnce) {
  App();
  ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run in the X test session";
  Weston weston;
  ASSERT_TRUE(weston.Ready()) << weston.Log();
  QProcess brellix;
  brellix.setProcessEnvironment(OnWeston(weston, true));
  brellix.start(QStringLiteral(BRELLIX_APP_PATH), {});
  ASSERT_TRUE(brellix.waitForStarted());
  // The main window and the message box, both X11 windows.
  auto windows = [] { return Shell("xdotool search --onlyvisible --name '^Brellix( 2.2)?$'"); };
  std::string found;
  for (int i = 0; i < 200; ++i) {
    found = windows();
    if (std::count(found.begin(), found.end(), '\n') >= 2) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(std::count(found.begin(), found.end(), '\n'), 2) << found;
  EXPECT_NE(Shell("xdotool search --onlyvisible --name '^Brellix$'"), "");
  EXPECT_NE(Shell("xdotool search --onlyvisible --name '^Brellix 2.2$'"), "");

  QProcess quit;
  quit.setProcessEnvironment(OnWeston(weston, true));
  quit.start(QStringLiteral(BRELLIX_APP_PATH), {QStringLiteral("--quit")});
  quit.waitForFinished(20000);
  if (!brellix.waitForFinished(10000)) {
    brellix.kill();
    brellix.waitForFinished();
  }
  EXPECT_EQ(brellix.readAllStandardError().toStdString(), kOnlyX11);
}

}  // namespace
}  // namespace brellix::test
