#include "platform/win32/Win32Pointer.h"

#include <windows.h>

namespace brellix::platform {

// The button events carry the system's own flag values.
static_assert(static_cast<DWORD>(MouseEventFlag::LeftDown) == MOUSEEVENTF_LEFTDOWN);
static_assert(static_cast<DWORD>(MouseEventFlag::LeftUp) == MOUSEEVENTF_LEFTUP);
static_assert(static_cast<DWORD>(MouseEventFlag::RightDown) == MOUSEEVENTF_RIGHTDOWN);
static_assert(static_cast<DWORD>(MouseEventFlag::RightUp) == MOUSEEVENTF_RIGHTUP);
static_assert(static_cast<DWORD>(MouseEventFlag::MiddleDown) == MOUSEEVENTF_MIDDLEDOWN);
static_assert(static_cast<DWORD>(MouseEventFlag::MiddleUp) == MOUSEEVENTF_MIDDLEUP);

TPoint Win32Pointer::GetCursorPos() {
  POINT p{};
  if (!::GetCursorPos(&p)) return {0, 0};
  return {static_cast<int32_t>(p.x), static_cast<int32_t>(p.y)};
}

bool Win32Pointer::SetCursorPos(int32_t x, int32_t y) {
  // Fails where the input desktop is not this program's (a locked
  // workstation, a secure desktop).
  return ::SetCursorPos(x, y) != FALSE;
}

bool Win32Pointer::MouseEvent(MouseEventFlag flag) {
  // No move and no absolute flag: the event acts where the cursor is.
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = static_cast<DWORD>(flag);
  // SendInput answers how many events it inserted: 0 when the input was
  // blocked. Input that UIPI drops for an elevated window is not reported.
  return ::SendInput(1, &input, sizeof(INPUT)) == 1;
}

}  // namespace brellix::platform
