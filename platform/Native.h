#pragma once

#include <memory>
#include <string>

#include "platform/Pointer.h"
#include "platform/ScreenCapture.h"

namespace brellix::platform {

// The desktop of the machine the program runs on: X11 on Linux, Win32 on
// Windows. On failure (no display, say) the result is empty and `error` says
// why in one line.
std::unique_ptr<IScreenCapture> CreateNativeScreen(std::string& error);
std::unique_ptr<IPointer> CreateNativePointer(std::string& error);

}  // namespace brellix::platform
