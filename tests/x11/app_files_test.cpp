// Click definitions saved to files, with the real program on the X test
// session: a captured definition saved by `brellix --save`, the program
// ended, and `brellix --start FILE` from another folder clicking the target
// the saved number of times; a damaged file handed to the running program
// starts nothing and leaves its definition as it was, and a good one opens
// in it.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <thread>
#include <vector>

#include "engine/DefinitionFile.h"
#include "tests/x11/app_program.h"

namespace brellix::test {
namespace {

using namespace std::chrono_literals;

// `brellix` with `arguments`, run to its end from the folder `folder`.
Finished Brellix(const QStringList& arguments, const QString& folder) {
  return RunToEnd(QStringLiteral(BRELLIX_APP_PATH), arguments,
                  QProcessEnvironment::systemEnvironment(), folder);
}

QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class FilesProgramTest : public ProgramTest {
 protected:
  // Open Recent writes the user's configuration: this test's own.
  void SetUp() override {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       folder.filePath(QStringLiteral("config")));
    Launch(environment);
  }

  // A captured picture of the target, three clicks 0.3 s apart.
  void DefineThreeClicks() {
    StartTarget(150, 120);
    Capture(kBtnBMP, picture.x, picture.y, picture.x + kPictureWidth, picture.y + kPictureHeight);
    ClickOn(kRbStopClick);
    TypeInto(kEdStopTimes, "3");
    TypeInto(kEdIntSecond, "0");
    TypeInto(kEdIntTen, "3");
    ASSERT_EQ(TextOf(kEdStopTimes), "3");
  }

  QTemporaryDir folder;
};

TEST_F(FilesProgramTest, ASavedDefinitionStartedFromAFileClicksTheSavedNumberOfTimes) {
  DefineThreeClicks();
  ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("work")));
  const QString work = folder.filePath(QStringLiteral("work"));

  // A relative path is the caller's.
  const Finished saved =
      Brellix({QStringLiteral("--save"), QStringLiteral("morning.brellix")}, work);
  ASSERT_EQ(saved.exitCode, 0) << saved.err;
  EXPECT_TRUE(saved.err.empty()) << saved.err;
  const QString file = QDir(work).filePath(QStringLiteral("morning.brellix"));
  TDefinitionFile values;
  std::string error;
  ASSERT_TRUE(ReadDefinitionFile(file.toStdString(), values, error)) << error;
  EXPECT_EQ(values.StopMode, 1);
  EXPECT_EQ(values.RepeatTimes, 3);
  EXPECT_FALSE(values.PictureText.empty());
  EXPECT_TRUE(desktop.WaitFor([&] {
    return desktop.Title(main) == "Brellix 2.2 - morning.brellix";
  })) << desktop.Title(main);
  ASSERT_TRUE(TargetEvents().empty());

  EXPECT_EQ(Brellix({QStringLiteral("--quit")}, work).exitCode, 0);
  ASSERT_TRUE(brellix.waitForFinished(10000)) << "--quit did not end the program";

  // No program runs: this start becomes the program, opens the file and
  // runs it. From the folder above, the same file by another relative path.
  brellix.setWorkingDirectory(folder.path());
  brellix.start(QStringLiteral(BRELLIX_APP_PATH),
                {QStringLiteral("--start"), QStringLiteral("work/morning.brellix")});
  ASSERT_TRUE(brellix.waitForStarted());
  ASSERT_TRUE(desktop.WaitFor([&] { return TargetEvents().size() >= 6; }, 20s)) << targetOutput;
  unsigned long window = 0;
  ASSERT_TRUE(desktop.WaitFor(
      [&] {
        window = desktop.FindWindow("Brellix 2.2 - morning.brellix");
        return window != 0 && desktop.Viewable(window);
      },
      20s))
      << "the run did not end with the window back";
  // Any further click would come within an interval or two.
  std::this_thread::sleep_for(1500ms);
  const std::vector<ButtonEvent> events = TargetEvents();
  ASSERT_EQ(events.size(), 6u) << targetOutput;
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, i % 2 == 0 ? "press" : "release");
    EXPECT_EQ(events[i].button, 1);
    EXPECT_EQ(events[i].x, picture.x + kPictureWidth / 2);
    EXPECT_EQ(events[i].y, picture.y + kPictureHeight / 2);
  }
  EXPECT_EQ(Brellix({QStringLiteral("--quit")}, work).exitCode, 0);
  ASSERT_TRUE(brellix.waitForFinished(10000));
  EXPECT_EQ(brellix.exitCode(), 0);
}

TEST_F(FilesProgramTest, ADamagedFileStartsNothingAndAGoodOneOpensInTheRunningProgram) {
  DefineThreeClicks();
  const QString good = folder.filePath(QStringLiteral("good.brellix"));
  ASSERT_EQ(Brellix({QStringLiteral("--save"), good}, folder.path()).exitCode, 0);
  const QByteArray text = Contents(good);
  const QString damaged = folder.filePath(QStringLiteral("damaged.brellix"));
  {
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(text).replace("\"repeat\": 3", "\"repeat\": 0"));
  }

  for (const char* option : {"--start", ""}) {
    SCOPED_TRACE(option);
    QStringList arguments{damaged};
    if (*option != 0) arguments.prepend(QString::fromLatin1(option));
    const Finished refused = Brellix(arguments, folder.path());
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err, "brellix: " + damaged.toStdString() +
                               ": \"repeat\" (line 14) is 0; it must be a whole number from 1 to "
                               "32766\n");
  }
  // The program says so too, in a box of its own beside the main window.
  EXPECT_TRUE(desktop.WaitFor([&] { return desktop.WindowsOf(brellix.processId()).size() >= 2; }))
      << desktop.WindowsOf(brellix.processId()).size();
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(TargetEvents().empty()) << targetOutput;
  EXPECT_EQ(desktop.Title(main), "Brellix 2.2 - good.brellix");

  // What it would save is what it had.
  const QString again = folder.filePath(QStringLiteral("again.brellix"));
  ASSERT_EQ(Brellix({QStringLiteral("--save"), again}, folder.path()).exitCode, 0);
  EXPECT_EQ(Contents(again), text);

  // A good file handed over the same way opens in the running program.
  const QString evening = folder.filePath(QStringLiteral("evening.brellix"));
  {
    QFile file(evening);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(text).replace("\"repeat\": 3", "\"repeat\": 7"));
  }
  const Finished opened = Brellix({QStringLiteral("evening.brellix")}, folder.path());
  EXPECT_EQ(opened.exitCode, 0) << opened.err;
  EXPECT_TRUE(desktop.WaitFor([&] {
    return desktop.Title(main) == "Brellix 2.2 - evening.brellix";
  })) << desktop.Title(main);
  EXPECT_TRUE(TargetEvents().empty()) << targetOutput;
  const QString check = folder.filePath(QStringLiteral("check.brellix"));
  ASSERT_EQ(Brellix({QStringLiteral("--save"), check}, folder.path()).exitCode, 0);
  EXPECT_EQ(Contents(check), Contents(evening));

  // A save that cannot be made: exit 2 and one line.
  const Finished failed = Brellix(
      {QStringLiteral("--save"), folder.filePath(QStringLiteral("none/x.brellix"))}, folder.path());
  EXPECT_EQ(failed.exitCode, 2);
  EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), 1) << failed.err;
  EXPECT_EQ(failed.err.rfind(
                "brellix: " + folder.path().toStdString() + "/none/x.brellix: not saved: ", 0),
            0u)
      << failed.err;
  EXPECT_EQ(Brellix({QStringLiteral("--quit")}, folder.path()).exitCode, 0);
  ASSERT_TRUE(brellix.waitForFinished(10000));
}

TEST(FilesWithoutProgram, SaveSaysNoneRunsAndADamagedFileStartsNoProgram) {
  App();
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
  const QString damaged = runtime.filePath(QStringLiteral("d.brellix"));
  {
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"format\": \"brellix-definition\", \"version\": 9}");
  }
  struct Case {
    QStringList arguments;
    int exitCode;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{QStringLiteral("--save"), QStringLiteral("x.brellix")},
       1,
       "brellix: no Brellix is running for this user on this display\n"},
      {{damaged},
       2,
       "brellix: " + damaged.toStdString() +
           ": the file is of format version 9; this Brellix reads version 1 and older\n"},
      {{QStringLiteral("--start"), damaged},
       2,
       "brellix: " + damaged.toStdString() +
           ": the file is of format version 9; this Brellix reads version 1 and older\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(runtime.path());
    program.start(QStringLiteral(BRELLIX_APP_PATH), c.arguments);
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), c.exitCode);
    EXPECT_EQ(program.readAllStandardError().toStdString(), c.err);
  }
}

}  // namespace
}  // namespace brellix::test
