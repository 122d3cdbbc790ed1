#pragma once

#include <string>

namespace brellix::platform {

// Which desktop services serve this Linux session.
enum class DesktopKind {
  Missing,   // neither a usable Wayland compositor nor an X server
  X11,       // an X11 session
  Wayland,   // a Wayland compositor with wlroots screen capture and virtual pointers
  Mutter,    // GNOME's compositor, through its remote-desktop and screen-cast services
  KWin,      // KDE Plasma's compositor, through its screen cast (or screenshots) and fake input
  Portal,    // the desktop portal's remote desktop and screen cast, as the user granted them
  XWayland,  // a Wayland compositor without them, reached through its X server
};

struct DesktopChoice {
  DesktopKind Kind = DesktopKind::Missing;
  // For the user, one line: what the choice means (XWayland), or why there
  // is no desktop (Missing, with why the desktop portal did not serve where
  // it was tried), or that the portal's restore token could not be kept
  // (Portal: the next start asks again). Empty otherwise.
  std::string Notice;
};

// Decides once per process, from the session: an X11 session (no
// WAYLAND_DISPLAY) gets X11. A Wayland compositor that offers screen capture
// and virtual pointers gets the Wayland services, and the windows go to it
// too unless QT_QPA_PLATFORM says otherwise. GNOME's compositor gets
// mutter's own services on the session bus, KDE's KWin its screen cast (its
// screenshot service where the cast is refused) and fake input, with the
// windows on Wayland as well. Where those are absent or refused, the desktop
// portal (RemoteDesktop version 2 with a screen cast) serves, once the user
// has granted it. One that offers none of these gets X11 through its X
// server where one answers, with the windows on X11 as well; without an X
// server there is no desktop.
const DesktopChoice& ChooseDesktop();

}  // namespace brellix::platform
