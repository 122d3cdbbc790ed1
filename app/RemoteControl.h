#pragma once

#include <QString>

#include "app/CommandLine.h"
#include "app/RemoteChannel.h"

namespace brellix {

class TMainForm;

// A start with a command option: hands the command (with `path`, an
// absolute file path, for the commands that take one) to the running
// program and gives the exit status: 0 done, 1 no program or not taken, 2
// the program could not use the file. Prints one line on failure. Needs a
// QCoreApplication.
int RunRemoteCommand(RemoteCommand command, const QString& path = QString());

// A plain start, or one with a file, while another program holds the
// channel: brings that program's window to the front, or has it open the
// file (and start a run, for Start). The other program may still be
// starting, so it is given a few seconds to answer. Exit status as above.
int HandOver(const TRemoteChannel& channel, RemoteCommand command = RemoteCommand::Show,
             const QString& path = QString());

// Carries out a command in the running program, as the tray, the hot keys
// and EXIT do.
void ApplyRemoteCommand(TMainForm& form, RemoteCommand command);

// Whether the running program takes `command` now: --start is refused while
// the region picker is open; everything else is taken (--show and --stop
// then act once the picker closes).
bool RemoteCommandAccepted(const TMainForm& form, RemoteCommand command);

// Carries out a command with a file in the running program: Open and Start
// stop a run, open the file and show the window or start a run; Save saves
// the panel to the file. An empty text when done; else the message, which
// the program also shows, and the definition stays as it was.
QString ApplyFileCommand(TMainForm& form, RemoteCommand command, const QString& path);

// Opens `path` in a window not yet shown, for a start with a file. An empty
// text when done, else the message.
QString OpenAtStart(TMainForm& form, const QString& path, bool forRun);

}  // namespace brellix
