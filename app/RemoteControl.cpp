#include "app/RemoteControl.h"

#include <QElapsedTimer>
#include <QThread>
#include <cstdio>

#include "engine/uBaseCtrl.h"
#include "ui/uMain2.h"

namespace brellix {

namespace {

constexpr int kHandOverPatienceMs = 5000;

void PrintFailure(SendResult result) {
  if (result == SendResult::NoProgram) {
    std::fprintf(stderr, "brellix: no Brellix is running for this user on this display\n");
  } else if (result == SendResult::Busy) {
    std::fprintf(stderr,
                 "brellix: the running Brellix refuses to start while its region picker is open\n");
  } else {
    std::fprintf(stderr, "brellix: the running Brellix did not take the command\n");
  }
}

}  // namespace

int RunRemoteCommand(RemoteCommand command) {
  TRemoteChannel channel;
  QString error;
  if (!TRemoteChannel::Locate(channel, error)) {
    std::fprintf(stderr, "brellix: no Brellix can be reached: %s\n", qUtf8Printable(error));
    return 1;
  }
  const SendResult result = SendRemoteCommand(channel, command);
  if (result == SendResult::Done) return 0;
  PrintFailure(result);
  return 1;
}

int HandOver(const TRemoteChannel& channel) {
  QElapsedTimer waited;
  waited.start();
  SendResult result = SendResult::NoProgram;
  while (true) {
    result = SendRemoteCommand(channel, RemoteCommand::Show, 1000);
    if (result != SendResult::NoProgram || waited.elapsed() > kHandOverPatienceMs) break;
    QThread::msleep(100);
  }
  if (result == SendResult::Done) return 0;
  std::fprintf(stderr,
               "brellix: another Brellix runs for this user on this display but does not answer\n");
  return 1;
}

void ApplyRemoteCommand(TMainForm& form, RemoteCommand command) {
  switch (command) {
    case RemoteCommand::Show:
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
      form.btnExitClick(nullptr);
      break;
  }
}

bool RemoteCommandAccepted(const TMainForm& form, RemoteCommand command) {
  return command != RemoteCommand::Start || form.StartAllowed();
}

}  // namespace brellix
