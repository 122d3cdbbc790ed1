/*
 * Registers system-wide hot keys for one window and keeps the ids that succeeded, so that the
 * destructor can release those Unregister has not. Decode splits that window's WM_HOTKEY messages
 * into modifiers and key.
 */
#include "platform/win32/Win32HotKeyRegistry.h"

#include <windows.h>

#include <algorithm>

namespace brellix::platform {

namespace {
HWND AsWindow(uintptr_t window) {
  return reinterpret_cast<HWND>(window);
}
}  // namespace

Win32HotKeyRegistry::~Win32HotKeyRegistry() {
  for (const int32_t id : m_registered) ::UnregisterHotKey(AsWindow(m_window), id);
}

int32_t Win32HotKeyRegistry::AtomOf(const std::string& name) {
  return static_cast<int32_t>(::GlobalAddAtomA(name.c_str()));
}

bool Win32HotKeyRegistry::Register(int32_t id, uint32_t modifiers, uint32_t key) {
  if (!::RegisterHotKey(AsWindow(m_window), id, modifiers, key)) return false;
  // An id registered again stays listed once.
  if (std::find(m_registered.begin(), m_registered.end(), id) == m_registered.end()) {
    m_registered.push_back(id);
  }
  return true;
}

void Win32HotKeyRegistry::Unregister(int32_t id) {
  ::UnregisterHotKey(AsWindow(m_window), id);
  std::erase(m_registered, id);
}

bool Win32HotKeyRegistry::Decode(const MSG& message, uint32_t& modifiers, uint32_t& key) const {
  // With window 0 this accepts the thread's own messages, whose hwnd is null.
  if (message.message != WM_HOTKEY || message.hwnd != AsWindow(m_window)) return false;
  // Ctrl+A arrives as 0x00410002: modifiers 2 (MOD_CONTROL), key 0x41.
  const auto value = static_cast<uint32_t>(message.lParam);
  modifiers = value & 0xffffu;
  key = value >> 16;
  return true;
}

}  // namespace brellix::platform
