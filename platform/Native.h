#pragma once

#include <memory>
#include <string>

#include "platform/Pointer.h"
#include "platform/ScreenCapture.h"

namespace brellix::platform {

// The desktop of the machine the program runs on: X11 or a wlroots Wayland
// compositor on Linux, Win32 on Windows. On failure (no display, say) the result is empty and
// `error` says why in one line.
std::unique_ptr<IScreenCapture> CreateNativeScreen(std::string& error);
std::unique_ptr<IPointer> CreateNativePointer(std::string& error);
// New services after the desktop was lost (on GNOME a new remote-desktop
// session); false with a one-line `error` when there is no desktop to open.
bool OpenNativeDesktopAnew(std::unique_ptr<IScreenCapture>& screen,
                           std::unique_ptr<IPointer>& pointer, std::string& error);
// What the user should know about the desktop the services run on, in one
// line (only X11 windows reachable, say); empty when there is nothing to say.
std::string NativeDesktopNotice();
// What the user should know about the screen service made last (KDE's
// screenshots in place of its screen cast, say); empty when nothing. It is
// said on the error stream only: the program works, only more slowly, so it
// is no reason to hold up every start with a box.
std::string NativeScreenNotice();

}  // namespace brellix::platform
