#pragma once

#include <string>

namespace brellix::platform {

// Which desktop services serve this Linux session.
enum class DesktopKind {
  Missing,   // neither a usable Wayland compositor nor an X server
  X11,       // an X11 session
  Wayland,   // a Wayland compositor with wlroots screen capture and virtual pointers
  XWayland,  // a Wayland compositor without them, reached through its X server
};

struct DesktopChoice {
  DesktopKind Kind = DesktopKind::Missing;
  // For the user, one line: what the choice means (XWayland), or why there
  // is no desktop (Missing). Empty otherwise.
  std::string Notice;
};

// Decides once per process, from the session: an X11 session (no
// WAYLAND_DISPLAY) gets X11. A Wayland compositor that offers screen capture
// and virtual pointers gets the Wayland services, and the windows go to it
// too unless QT_QPA_PLATFORM says otherwise. One that offers neither gets
// X11 through its X server where one answers, with the windows on X11 as
// well; without an X server there is no desktop.
const DesktopChoice& ChooseDesktop();

}  // namespace brellix::platform
