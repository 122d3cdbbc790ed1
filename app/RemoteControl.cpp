#include "app/RemoteControl.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <cstdio>

#include "engine/uBaseCtrl.h"
#include "ui/BrellixApplication.h"
#include "ui/uDefinitionFiles.h"
#include "ui/uFRMDefine.h"
#include "ui/uMain2.h"

namespace brellix {

namespace {

constexpr int kHandOverPatienceMs = 5000;

int Report(SendResult result, const QString& message) {
  switch (result) {
    case SendResult::Done:
      return 0;
    case SendResult::NoProgram:
      std::fprintf(stderr, "brellix: no Brellix is running for this user on this display\n");
      return 1;
    case SendResult::Refused:
      std::fprintf(stderr, "brellix: the running Brellix did not take the command\n");
      return 1;
    case SendResult::Busy:
      std::fprintf(
          stderr,
          "brellix: the running Brellix refuses to start while its region picker is open\n");
      return 1;
    case SendResult::Failed:
      std::fprintf(stderr, "brellix: %s\n", qUtf8Printable(message));
      return 2;
  }
  return 1;
}

// Says what went wrong without holding up the program: a script or a key
// binding may have asked, with nobody at the window to answer a modal box.
void ShowMessage(TMainForm& form, const QString& message) {
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Brellix"), message,
                              QMessageBox::Ok, &form);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->show();
}

// A run needs a picture: a definition without one starts nothing.
QString NoPicture(const QString& path) {
  return QStringLiteral("%1: the definition has no picture to click on")
      .arg(QDir::toNativeSeparators(path));
}

}  // namespace

int RunRemoteCommand(RemoteCommand command, const QString& path) {
  TRemoteChannel channel;
  QString error;
  if (!TRemoteChannel::Locate(channel, error)) {
    std::fprintf(stderr, "brellix: no Brellix can be reached: %s\n", qUtf8Printable(error));
    return 1;
  }
  QString message;
  return Report(SendRemoteRequest(channel, command, path, message), message);
}

int HandOver(const TRemoteChannel& channel, RemoteCommand command, const QString& path) {
  QElapsedTimer waited;
  waited.start();
  SendResult result = SendResult::NoProgram;
  QString message;
  while (true) {
    result = SendRemoteRequest(channel, command, path, message, 1000);
    if (result != SendResult::NoProgram || waited.elapsed() > kHandOverPatienceMs) break;
    QThread::msleep(100);
  }
  if (result == SendResult::NoProgram || result == SendResult::Refused) {
    std::fprintf(stderr,
                 "brellix: another Brellix runs for this user on this display but does not "
                 "answer\n");
    return 1;
  }
  return Report(result, message);
}

void ApplyRemoteCommand(TMainForm& form, RemoteCommand command) {
  switch (command) {
    case RemoteCommand::Show:
    case RemoteCommand::Open:
      // As a tray click on a hidden window, and out of the task bar when
      // minimised; once the region picker has closed.
      form.AfterPicker([&form] { form.ShowWindow(); });
      break;
    case RemoteCommand::Start:
      // Refused while the picker is open (RemoteCommandAccepted said so).
      if (form.MouseCtrl != nullptr && !form.MouseCtrl->Running()) form.StartClicking();
      break;
    case RemoteCommand::Stop:
      form.AfterPicker([&form] { form.btnStopClick(nullptr); });
      break;
    case RemoteCommand::Quit:
      // Nobody may be at the window to answer a question about unsaved
      // changes.
      form.CloseWithoutAsking();
      break;
    case RemoteCommand::Save:
      break;
  }
}

bool RemoteCommandAccepted(const TMainForm& form, RemoteCommand command) {
  return command != RemoteCommand::Start || form.StartAllowed();
}

QString ApplyFileCommand(TMainForm& form, RemoteCommand command, const QString& path) {
  QString error;
  if (command == RemoteCommand::Save) {
    if (!form.Files->SaveTo(path, error)) ShowMessage(form, error);
    return error;
  }
  // A file that cannot be used leaves the run and the panel alone.
  TDefinitionFile values;
  if (form.Files->Peek(path, values, error) && command == RemoteCommand::Start &&
      values.PictureText.empty()) {
    error = NoPicture(path);
  }
  if (!error.isEmpty()) {
    ShowMessage(form, error);
    return error;
  }
  // Opening replaces the panel, which a run has locked: the run stops first.
  if (!form.frmDefine->plMain->isEnabled() ||
      (form.MouseCtrl != nullptr && form.MouseCtrl->Running())) {
    form.btnStopClick(nullptr);
  }
  form.Files->Load(path, values);
  if (command != RemoteCommand::Start) {
    ApplyRemoteCommand(form, RemoteCommand::Open);
    return QString();
  }
  // The caller has its answer before the run starts: whatever START may
  // still have to say does not hold it up.
  QTimer::singleShot(0, &form, [&form] {
    TApplication::Guarded(&form, [&form] { ApplyRemoteCommand(form, RemoteCommand::Start); });
  });
  return QString();
}

QString OpenAtStart(TMainForm& form, const QString& path, bool forRun) {
  QString error;
  TDefinitionFile values;
  if (!form.Files->Peek(path, values, error)) return error;
  if (forRun && values.PictureText.empty()) return NoPicture(path);
  form.Files->Load(path, values);
  return QString();
}

}  // namespace brellix
