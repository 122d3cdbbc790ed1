#pragma once

#include "app/CommandLine.h"
#include "app/RemoteChannel.h"

namespace brellix {

class TMainForm;

// A start with a command option: hands the command to the running program
// and gives the exit status (0 taken, 1 no program or not taken), printing
// one line on failure. Needs a QCoreApplication.
int RunRemoteCommand(RemoteCommand command);

// A plain start while another program holds the channel: brings that
// program's window to the front. The other program may still be starting,
// so it is given a few seconds to answer.
int HandOver(const TRemoteChannel& channel);

// Carries out a command in the running program, as the tray, the hot keys
// and EXIT do.
void ApplyRemoteCommand(TMainForm& form, RemoteCommand command);

// Whether the running program takes `command` now: --start is refused while
// the region picker is open; everything else is taken (--show and --stop
// then act once the picker closes).
bool RemoteCommandAccepted(const TMainForm& form, RemoteCommand command);

}  // namespace brellix
