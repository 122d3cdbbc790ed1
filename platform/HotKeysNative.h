#pragma once

#include <memory>
#include <string>

#include "platform/HotKeys.h"

class QObject;

namespace brellix::platform {

// The system-wide hot keys of the desktop the program runs on (key grabs on
// the X11 root window here). Needs a running Qt application: presses arrive
// through its event loop. On failure (no display, say) the result is empty
// and `error` says why in one line.
std::unique_ptr<THotKeyService> CreateNativeHotKeys(QObject* parent, std::string& error);

}  // namespace brellix::platform
