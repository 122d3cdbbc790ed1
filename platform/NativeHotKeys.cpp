// The hot keys of the Linux build follow the desktop chosen for the screen
// and the pointer: key grabs on X11, none on Wayland (wlroots, GNOME or KDE).

#include "platform/HotKeysNative.h"
#include "platform/NativeDesktop.h"
#include "platform/wayland/WaylandHotKeys.h"
#include "platform/x11/X11HotKeys.h"

namespace brellix::platform {

std::unique_ptr<THotKeyService> CreateNativeHotKeys(QObject* parent, std::string& error) {
  const DesktopKind kind = ChooseDesktop().Kind;
  if (kind == DesktopKind::Wayland || kind == DesktopKind::Mutter || kind == DesktopKind::KWin ||
      kind == DesktopKind::Portal) {
    error.clear();
    return std::make_unique<WaylandHotKeys>(parent);
  }
  return X11HotKeys::Open(parent, error);
}

}  // namespace brellix::platform
