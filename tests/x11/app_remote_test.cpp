// One program per user and display, reached by later starts: a plain second
// start brings the running window to the front, --start/--stop/--show/--quit
// act on it, a command with nothing running says so, and another user's
// commands never reach it.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/RemoteChannel.h"
#include "tests/x11/app_program.h"

namespace brellix::test {
namespace {

using namespace std::chrono_literals;

const char* const kRawClientFlag = "--raw-client";

Finished Brellix(const QStringList& arguments) {
  return RunToEnd(QStringLiteral(BRELLIX_APP_PATH), arguments);
}

// The running program's socket on this session's display; other displays'
// programs (private X servers of other tests) may have sockets beside it.
QString SocketOfThisDisplay() {
  const QString key = DisplayKey(QString(), qEnvironmentVariable("DISPLAY"));
  const QString socket = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/brellix/") +
                         key + QStringLiteral(".socket");
  return QFileInfo::exists(socket) ? socket : QString();
}

class RemoteTest : public ProgramTest {
 protected:
  bool HiddenRunningNow() {
    return desktop.WaitFor([&] { return HiddenRunning(); });
  }
  bool ShownIdleNow() {
    return desktop.WaitFor([&] { return ShownIdle(); });
  }
};

TEST_F(RemoteTest, StartStopShowAndQuitActOnTheRunOfACapturedPicture) {
  StartTarget(150, 120);
  Capture(kBtnBMP, picture.x, picture.y, picture.x + kPictureWidth, picture.y + kPictureHeight);
  TypeInto(kEdIntSecond, "0");
  TypeInto(kEdIntTen, "3");

  const Finished start = Brellix({QStringLiteral("--start")});
  EXPECT_EQ(start.exitCode, 0) << start.err;
  EXPECT_TRUE(start.err.empty()) << start.err;
  ASSERT_TRUE(HiddenRunningNow()) << desktop.Title(main);
  ASSERT_TRUE(desktop.WaitFor([&] { return TargetEvents().size() >= 2; }, 15s)) << targetOutput;
  EXPECT_EQ(TargetEvents().front().x, picture.x + kPictureWidth / 2);
  EXPECT_EQ(TargetEvents().front().y, picture.y + kPictureHeight / 2);

  // A second --start during the run changes nothing, as the start hot key.
  EXPECT_EQ(Brellix({QStringLiteral("--start")}).exitCode, 0);
  EXPECT_FALSE(Shown());

  EXPECT_EQ(Brellix({QStringLiteral("--stop")}).exitCode, 0);
  ASSERT_TRUE(ShownIdleNow()) << desktop.Title(main);
  const size_t clicks = TargetEvents().size();
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(TargetEvents().size(), clicks) << "a click came after --stop";

  // Hidden through the tray, --show brings it back.
  ClickTrayIcon();
  ASSERT_TRUE(desktop.WaitFor([&] { return !Shown(); }));
  EXPECT_EQ(Brellix({QStringLiteral("--show")}).exitCode, 0);
  EXPECT_TRUE(ShownIdleNow());

  EXPECT_EQ(Brellix({QStringLiteral("--quit")}).exitCode, 0);
  ASSERT_TRUE(brellix.waitForFinished(10000)) << "--quit did not end the program";
  EXPECT_EQ(brellix.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(brellix.exitCode(), 0);
}

TEST_F(RemoteTest, ASecondStartBringsTheWindowBackAndLeavesOneProgram) {
  ClickTrayIcon();
  ASSERT_TRUE(desktop.WaitFor([&] { return !Shown(); }));

  const Finished second = Brellix({});
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_TRUE(ShownIdleNow());
  // The window manager lists a window again a moment after it is mapped.
  EXPECT_TRUE(desktop.WaitFor([&] { return desktop.WindowsOf(brellix.processId()).size() == 1u; }))
      << desktop.WindowsOf(brellix.processId()).size() << " windows listed";
  EXPECT_EQ(brellix.state(), QProcess::Running);
  Exit();
}

TEST_F(RemoteTest, AProgramThatCrashedLeavesNothingInTheWayOfTheNextStart) {
  ASSERT_FALSE(SocketOfThisDisplay().isEmpty());
  // A pid of 0 would be this test's own process group, X server included.
  ASSERT_GT(brellix.processId(), 0);
  ::kill(static_cast<pid_t>(brellix.processId()), SIGKILL);
  ASSERT_TRUE(brellix.waitForFinished(10000));
  ASSERT_TRUE(desktop.WaitFor([&] { return desktop.FindWindow(kIdle) == 0; }));

  Launch();  // fails unless the new start shows its own window
  EXPECT_EQ(Brellix({QStringLiteral("--stop")}).exitCode, 0);
  Exit();
}

TEST_F(RemoteTest, AnotherUsersCommandsNeverReachTheProgram) {
  const QStringList asNobody{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                             QStringLiteral("--clear-groups")};
  // Through brellix itself: the channel lies in a directory only this user
  // may enter.
  const Finished quit =
      RunToEnd(QStringLiteral("setpriv"),
               asNobody + QStringList{QStringLiteral(BRELLIX_APP_PATH), QStringLiteral("--quit")});
  EXPECT_EQ(quit.exitCode, 1) << quit.err;
  EXPECT_TRUE(quit.err.rfind("brellix: ", 0) == 0) << quit.err;

  // Straight at the socket, with every directory on the way opened up: the
  // program still checks who is at the other end.
  const QString socket = SocketOfThisDisplay();
  ASSERT_FALSE(socket.isEmpty());
  std::vector<std::pair<QString, mode_t>> opened;
  for (QString path = socket; path.startsWith(QDir::tempPath() + QLatin1Char('/'));
       path = QFileInfo(path).path()) {
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    opened.emplace_back(path, info.st_mode & 07777);
    ::chmod(QFile::encodeName(path).constData(), 0777);
  }
  const Finished raw =
      RunToEnd(QStringLiteral("setpriv"),
               asNobody + QStringList{QCoreApplication::applicationFilePath(),
                                      QString::fromLatin1(kRawClientFlag), socket});
  for (const auto& [path, mode] : opened) ::chmod(QFile::encodeName(path).constData(), mode);
  EXPECT_EQ(raw.out, "connected, answer: ''\n") << raw.exitCode << " " << raw.err;
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(brellix.state(), QProcess::Running);
  EXPECT_TRUE(ShownIdle());
  Exit();
}

TEST(RemoteWithoutProgram, EveryCommandSaysSoInOneLineAndExitsOne) {
  App();
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
  environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":4242"));
  for (const char* option : {"--show", "--start", "--stop", "--quit"}) {
    SCOPED_TRACE(option);
    const Finished result =
        RunToEnd(QStringLiteral(BRELLIX_APP_PATH), {QString::fromLatin1(option)}, environment);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "brellix: no Brellix is running for this user on this display\n");
    EXPECT_TRUE(result.out.empty());
  }
}

// The raw client for the test above: connects to a socket, sends "quit" and
// prints what came back.
int RawClient(const char* path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path, sizeof(address.sun_path) - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    std::printf("not connected: %s\n", std::strerror(errno));
    return 0;
  }
  // The program may drop the connection before the command is sent.
  const char command[] = "quit\n";
  ::send(fd, command, sizeof(command) - 1, MSG_NOSIGNAL);
  char answer[64] = {};
  const ssize_t got = ::read(fd, answer, sizeof(answer) - 1);
  std::printf("connected, answer: '%s'\n", got > 0 ? answer : "");
  return 0;
}

}  // namespace
}  // namespace brellix::test

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], brellix::test::kRawClientFlag) == 0) {
    return brellix::test::RawClient(argv[2]);
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
