#pragma once

#include <memory>
#include <string>

#include "platform/ScreenCapture.h"

namespace brellix::platform {

// The screen on KDE Plasma: KWin's screen cast of the primary output
// (KWinCastScreen), which keeps up with a click run's ticks; where KWin
// refuses or fails the cast, its screenshot service (KWinScreen), one call
// of about a tenth of a second per grab. Then `notice` says so in one line,
// for the user to hear once; else it is empty. Empty, with a one-line
// `error`, when neither serves this program.
std::unique_ptr<IScreenCapture> CreateKWinScreen(std::string& error, std::string& notice);

}  // namespace brellix::platform
