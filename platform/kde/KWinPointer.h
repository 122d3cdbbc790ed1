#pragma once

#include <memory>
#include <string>

#include "platform/Pointer.h"
#include "platform/kde/KWinOutputs.h"

struct wl_display;
struct wl_registry;
struct org_kde_kwin_fake_input;

namespace brellix::platform {

// The pointer on KDE Plasma, driven through KWin's fake-input protocol
// (org_kde_kwin_fake_input) on a Wayland connection of its own. Positions are
// device pixels of the primary output (see KWinOutputs.h), sent as that
// pixel's top-left corner in KWin's global logical space. KWin offers
// the protocol only to programs whose installed desktop entry lists it in
// X-KDE-Wayland-Interfaces.
//
// No program may read the pointer's position on Wayland: the position given
// is the last one this pointer moved to, kUnreadPointerStart before the
// first move.
class KWinPointer : public IPointer {
 public:
  // Empty, with a one-line `error`, without KWin or where it refuses this
  // program (then the error says how to install it).
  static std::unique_ptr<KWinPointer> Create(std::string& error);
  // True when KWin lists its fake input to this program, which it does only
  // for programs it trusts: where it does not, KWin refuses this program.
  static bool Offered();
  ~KWinPointer() override;
  KWinPointer(const KWinPointer&) = delete;
  KWinPointer& operator=(const KWinPointer&) = delete;

  TPoint GetCursorPos() override { return m_position; }
  bool SetCursorPos(int32_t x, int32_t y) override;
  bool MouseEvent(MouseEventFlag flag) override;

 private:
  KWinPointer() = default;
  bool Deliver();

  friend struct KWinPointerRegistry;

  wl_display* m_display = nullptr;
  wl_registry* m_registry = nullptr;
  org_kde_kwin_fake_input* m_input = nullptr;
  uint32_t m_inputVersion = 0;
  KWinOutput m_output;
  TPoint m_position = kUnreadPointerStart;
};

}  // namespace brellix::platform
