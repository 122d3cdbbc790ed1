// The start block: the application titled "Brellix", its one main window on
// the desktop's own screen, pointer and hot keys, and the event loop until
// that window closes. A start with an option prints help or the version, or
// hands a command to the program already running; a plain start while one
// runs brings that one's window to the front. A start with a definition file
// opens it, in the running program when there is one.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>

#include "app/CommandLine.h"
#include "app/ConsoleText.h"
#include "app/QuitSignals.h"
#include "app/RemoteChannel.h"
#include "app/RemoteControl.h"
#include "engine/ProductInfo.h"
#include "platform/HotKeysNative.h"
#include "platform/Native.h"
#include "platform/RenewingDesktop.h"
#include "ui/BrellixApplication.h"
#include "ui/uBaseMain.h"
#include "ui/uMain2.h"

int main(int argc, char** argv) {
  using namespace brellix;

  UseCallersConsole();
  const TCommandLine line = ParseCommandLine(argc, argv);
  switch (line.Action) {
    case ProgramAction::Help:
      std::fputs(UsageText(), stdout);
      return 0;
    case ProgramAction::Version:
      std::printf("%s\n", ProductInfo::kProductTitle);
      return 0;
    case ProgramAction::Invalid:
      std::fprintf(stderr, "brellix: %s; see brellix --help\n", line.Message.c_str());
      return 2;
    case ProgramAction::Remote:
    case ProgramAction::Run:
      break;
  }

  // A relative path is the caller's: taken from this working folder before
  // it travels to a program that may run in another.
  const QString file = line.File.empty()
                           ? QString()
                           : QFileInfo(QFile::decodeName(line.File.c_str())).absoluteFilePath();
  // "--start FILE" with no program running starts one, as "brellix FILE".
  const bool startFile = line.Action == ProgramAction::Remote &&
                         line.Command == RemoteCommand::Start && !file.isEmpty();
  if (line.Action == ProgramAction::Remote && !startFile) {
    // No window and no display connection: only the channel.
    QCoreApplication client(argc, argv);
    return RunRemoteCommand(line.Command, file);
  }
  const RemoteCommand handOver = startFile
                                     ? RemoteCommand::Start
                                     : (file.isEmpty() ? RemoteCommand::Show : RemoteCommand::Open);

  // One program per user and display, decided before anything of the
  // desktop is opened: a start that only hands over to the running program
  // needs no display connection or screen-cast session of its own.
  TRemoteChannel channel;
  QString channelError;
  std::unique_ptr<TInstanceLock> instanceLock;
  const bool haveChannel = TRemoteChannel::Locate(channel, channelError);
  if (haveChannel) {
    instanceLock = std::make_unique<TInstanceLock>(channel);
    if (!instanceLock->TryLock()) {
      QCoreApplication client(argc, argv);
      return HandOver(channel, handOver, file);
    }
  }

  // Then the desktop: without one there is nothing to show or click.
  std::string error;
  std::unique_ptr<platform::IScreenCapture> screen = platform::CreateNativeScreen(error);
  std::unique_ptr<platform::IPointer> pointer;
  if (screen) pointer = platform::CreateNativePointer(error);
  if (!screen || !pointer) {
    std::fprintf(stderr, "brellix: %s\n", error.c_str());
    return 2;
  }
  // A desktop lost during the program's life (the screen sharing stopped)
  // is opened anew by the next grab, so that no restart is needed.
  platform::RenewingDesktop desktop(std::move(screen), std::move(pointer),
                                    &platform::OpenNativeDesktopAnew);

  TApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Brellix"));
  QApplication::setWindowIcon(TBaseForm::ProgramIcon());

  // A later start reaches this program through the channel. Without a
  // private place for it the program still runs.
  TRemoteServer remote;
  const bool listening = haveChannel && remote.Listen(channel, channelError);
  if (!listening) {
    std::fprintf(stderr, "brellix: remote commands are off: %s\n", qUtf8Printable(channelError));
  }

  std::unique_ptr<platform::THotKeyService> hotKeys = platform::CreateNativeHotKeys(nullptr, error);
  if (!hotKeys) {
    std::fprintf(stderr, "brellix: %s\n", error.c_str());
    return 2;
  }

  TMainForm MainForm(desktop.Screen(), desktop.Pointer(), *hotKeys);
  // The program ends when its window closes, also a hidden one (EXIT from
  // the tray menu during a run, --quit, a signal): Qt's rule of the last
  // visible window does not see those. Every event loop ends, nested ones
  // (the picker, a message box) included.
  QObject::connect(&MainForm, &TMForm::Closed, &app, [] { QCoreApplication::exit(0); });
  remote.SetAcceptor(
      [&MainForm](RemoteCommand command) { return RemoteCommandAccepted(MainForm, command); });
  if (!file.isEmpty()) {
    const QString fileError = OpenAtStart(MainForm, file, startFile);
    if (!fileError.isEmpty()) {
      std::fprintf(stderr, "brellix: %s\n", qUtf8Printable(fileError));
      return 2;
    }
  }
  remote.SetFileHandler([&MainForm](RemoteCommand command, const QString& path) {
    QString error = QStringLiteral("the running Brellix failed to carry out the command");
    TApplication::Guarded(&MainForm, [&] { error = ApplyFileCommand(MainForm, command, path); });
    return error;
  });
  QObject::connect(
      &remote, &TRemoteServer::CommandReceived, &MainForm, [&MainForm](RemoteCommand command) {
        TApplication::Guarded(&MainForm, [&] { ApplyRemoteCommand(MainForm, command); });
      });
  // SIGTERM and SIGINT end the program as EXIT does, without a question
  // about unsaved changes that nobody may be there to answer.
  TQuitSignals quitSignals;
  QObject::connect(&quitSignals, &TQuitSignals::QuitRequested, &MainForm, [&MainForm] {
    TApplication::Guarded(&MainForm, [&] { MainForm.CloseWithoutAsking(); });
  });
  if (!quitSignals.Install()) {
    std::fprintf(stderr, "brellix: SIGTERM and SIGINT end the program without tidying up\n");
  }
  MainForm.show();
  if (const std::string notice = platform::NativeScreenNotice(); !notice.empty()) {
    std::fprintf(stderr, "brellix: %s\n", notice.c_str());
  }
  if (const std::string notice = platform::NativeDesktopNotice(); !notice.empty()) {
    std::fprintf(stderr, "brellix: %s\n", notice.c_str());
    // Said once, without holding up the window behind it.
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Brellix"),
                                QString::fromStdString(notice), QMessageBox::Ok, &MainForm);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
  }
  if (startFile) {
    QTimer::singleShot(0, &MainForm, [&MainForm] {
      TApplication::Guarded(&MainForm, [&] { ApplyRemoteCommand(MainForm, RemoteCommand::Start); });
    });
  }
  return app.exec();
}
