#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Pointer.h"
#include "platform/ScreenCapture.h"

namespace brellix::platform {

// The screen and pointer services of the program's life, opened anew once
// the desktop was lost: the grab that finds it lost answers DesktopLost (so
// the run in progress ends and says so), and the next grab first opens new
// services (on GNOME a new remote-desktop session, after the user stopped
// the sharing). Until that works, every grab answers DesktopLost again.
//
// The faces given by Screen and Pointer stay the same objects throughout,
// so the windows and the controller keep their references.
class RenewingDesktop {
 public:
  // Opens new services; false with a one-line `error` when it cannot.
  using Opener = std::function<bool(std::unique_ptr<IScreenCapture>& screen,
                                    std::unique_ptr<IPointer>& pointer, std::string& error)>;

  RenewingDesktop(std::unique_ptr<IScreenCapture> screen, std::unique_ptr<IPointer> pointer,
                  Opener open);
  ~RenewingDesktop();
  RenewingDesktop(const RenewingDesktop&) = delete;
  RenewingDesktop& operator=(const RenewingDesktop&) = delete;

  IScreenCapture& Screen();
  IPointer& Pointer();
  // How many times new services were opened.
  int Renewals() const { return m_renewals; }

 private:
  class ScreenFace;
  class PointerFace;
  // True when the services are usable: they were never lost, or new ones
  // have just been opened.
  bool EnsureOpen();

  std::unique_ptr<IScreenCapture> m_screen;
  std::unique_ptr<IPointer> m_pointer;
  Opener m_open;
  std::unique_ptr<ScreenFace> m_screenFace;
  std::unique_ptr<PointerFace> m_pointerFace;
  bool m_lost = false;
  std::string m_lostReason;
  int m_renewals = 0;

  friend class ScreenFace;
  friend class PointerFace;
};

}  // namespace brellix::platform
