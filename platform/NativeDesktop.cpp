// The native desktop of the Linux build: the one place that decides between
// X11 and Wayland, and makes the services of the choice.

#include "platform/NativeDesktop.h"

#include <cstdlib>
#include <memory>

#include "platform/Native.h"
#include "platform/gnome/CastPointer.h"
#include "platform/gnome/CastScreen.h"
#include "platform/gnome/MutterSession.h"
#include "platform/kde/KWinPointer.h"
#include "platform/kde/KWinScreen.h"
#include "platform/kde/KWinScreenChoice.h"
#include "platform/portal/PortalSession.h"
#include "platform/wayland/WaylandDisplay.h"
#include "platform/wayland/WaylandPointer.h"
#include "platform/wayland/WaylandScreen.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11Pointer.h"
#include "platform/x11/X11Screen.h"

namespace brellix::platform {

namespace {

constexpr const char* kOnlyX11Windows =
    "this Wayland desktop offers programs no screen capture and no virtual pointer: only X11 "
    "windows can be seen and clicked in this session";
constexpr const char* kNoDesktop =
    "this Wayland desktop offers programs no screen capture and virtual pointer protocols, and "
    "no X server answers: Brellix needs an X11 session here";

// The connections the choice was made on, kept for the services.
struct Session {
  DesktopChoice Choice;
  std::shared_ptr<WaylandDisplay> Wayland;
  std::shared_ptr<X11Display> X11;
  // GNOME's sessions, held for the program's life: mutter ends them when
  // the connection that made them closes.
  std::shared_ptr<MutterSession> Mutter;
  // The desktop portal's session, held alike.
  std::shared_ptr<PortalSession> Portal;
  // What the user should hear about the screen service made last.
  std::string ScreenNotice;
};

// A notice, with why the desktop portal did not serve where it was tried.
std::string WithPortalProblem(const char* notice, const std::string& problem) {
  return problem.empty() ? std::string(notice)
                         : std::string(notice) + " (the desktop portal: " + problem + ")";
}

// The windows follow the services, unless the user chose otherwise.
void PreferQtPlatform(const char* platforms) {
  setenv("QT_QPA_PLATFORM", platforms, 0);
}

Session Decide() {
  Session session;
  const char* waylandName = std::getenv("WAYLAND_DISPLAY");
  if (waylandName == nullptr || *waylandName == '\0') {
    session.Choice.Kind = DesktopKind::X11;
    return session;
  }
  std::string error;
  session.Wayland = WaylandDisplay::Connect({}, error);
  if (session.Wayland && session.Wayland->OffersClickerProtocols()) {
    session.Choice.Kind = DesktopKind::Wayland;
    PreferQtPlatform("wayland;xcb");
    return session;
  }
  const bool compositorAnswered = session.Wayland != nullptr;
  std::string portalProblem;
  session.Wayland.reset();
  if (compositorAnswered && MutterSession::Offered()) {
    session.Mutter = MutterSession::Start(error);
    if (session.Mutter) {
      session.Choice.Kind = DesktopKind::Mutter;
      PreferQtPlatform("wayland;xcb");
      return session;
    }
  }
  // KWin serves only programs installed with a desktop entry that asks for
  // its services; it hides its fake input from any other.
  const bool kwinAnswers = compositorAnswered && KWinScreen::Offered();
  const bool kwinTrusts = kwinAnswers && KWinPointer::Offered();
  // The desktop's own services are absent or refused: its portal, which
  // asks the user once and then restores the answer.
  if (compositorAnswered && !kwinTrusts && PortalSession::Offered()) {
    session.Portal = PortalSession::Start(error);
    if (session.Portal) {
      session.Choice.Kind = DesktopKind::Portal;
      if (!error.empty()) session.Choice.Notice = error;
      PreferQtPlatform("wayland;xcb");
      return session;
    }
    portalProblem = error;
  }
  if (kwinAnswers) {
    // Trusted, or no portal serves either: then KWin's services say once
    // what is missing for KWin to serve this program.
    session.Choice.Kind = DesktopKind::KWin;
    PreferQtPlatform("wayland;xcb");
    return session;
  }
  session.X11 = X11Display::Shared(error);
  if (session.X11) {
    session.Choice.Kind = compositorAnswered ? DesktopKind::XWayland : DesktopKind::X11;
    if (compositorAnswered)
      session.Choice.Notice = WithPortalProblem(kOnlyX11Windows, portalProblem);
    PreferQtPlatform("xcb");
    return session;
  }
  if (!compositorAnswered) {
    // Neither answers: the X11 message says what is missing, as on X11.
    session.Choice.Kind = DesktopKind::X11;
    return session;
  }
  session.Choice.Kind = DesktopKind::Missing;
  session.Choice.Notice = WithPortalProblem(kNoDesktop, portalProblem);
  return session;
}

Session& TheSession() {
  static Session session = Decide();
  return session;
}

}  // namespace

const DesktopChoice& ChooseDesktop() {
  return TheSession().Choice;
}

std::string NativeDesktopNotice() {
  const DesktopChoice& choice = ChooseDesktop();
  return choice.Kind == DesktopKind::XWayland || choice.Kind == DesktopKind::Portal ? choice.Notice
                                                                                    : std::string();
}

std::string NativeScreenNotice() {
  return TheSession().ScreenNotice;
}

bool OpenNativeDesktopAnew(std::unique_ptr<IScreenCapture>& screen,
                           std::unique_ptr<IPointer>& pointer, std::string& error) {
  Session& session = TheSession();
  switch (session.Choice.Kind) {
    case DesktopKind::Mutter: {
      // The old sessions are closed: the new ones serve from now on (GNOME
      // Shell shows its sharing indicator again).
      auto renewed = MutterSession::Start(error);
      if (!renewed) return false;
      session.Mutter = std::move(renewed);
      break;
    }
    case DesktopKind::Portal: {
      // The old session is closed; the kept token restores the user's
      // answer, else the portal asks again.
      session.Portal.reset();
      auto renewed = PortalSession::Start(error);
      if (!renewed) return false;
      session.Portal = std::move(renewed);
      break;
    }
    case DesktopKind::Wayland: {
      // A compositor started again under the same name.
      auto display = WaylandDisplay::Connect({}, error);
      if (!display || !display->OffersClickerProtocols()) return false;
      session.Wayland = std::move(display);
      break;
    }
    default:
      break;
  }
  screen = CreateNativeScreen(error);
  if (screen) pointer = CreateNativePointer(error);
  return screen && pointer;
}

std::unique_ptr<IScreenCapture> CreateNativeScreen(std::string& error) {
  Session& session = TheSession();
  session.ScreenNotice.clear();
  switch (session.Choice.Kind) {
    case DesktopKind::Wayland:
      error.clear();
      return std::make_unique<WaylandScreen>(session.Wayland);
    case DesktopKind::Mutter:
      return CastScreen::Create(session.Mutter, error);
    case DesktopKind::Portal:
      return CastScreen::Create(session.Portal, error);
    case DesktopKind::KWin:
      return CreateKWinScreen(error, session.ScreenNotice);
    case DesktopKind::Missing:
      error = session.Choice.Notice;
      return nullptr;
    case DesktopKind::X11:
    case DesktopKind::XWayland:
      break;
  }
  auto display = X11Display::Shared(error);
  if (!display) return nullptr;
  return std::make_unique<X11Screen>(std::move(display));
}

std::unique_ptr<IPointer> CreateNativePointer(std::string& error) {
  Session& session = TheSession();
  switch (session.Choice.Kind) {
    case DesktopKind::Wayland:
      return WaylandPointer::Create(session.Wayland, error);
    case DesktopKind::Mutter:
      return CastPointer::Create(session.Mutter, error);
    case DesktopKind::Portal:
      return CastPointer::Create(session.Portal, error);
    case DesktopKind::KWin:
      return KWinPointer::Create(error);
    case DesktopKind::Missing:
      error = session.Choice.Notice;
      return nullptr;
    case DesktopKind::X11:
    case DesktopKind::XWayland:
      break;
  }
  auto display = X11Display::Shared(error);
  if (!display) return nullptr;
  return X11Pointer::Create(std::move(display), error);
}

}  // namespace brellix::platform
