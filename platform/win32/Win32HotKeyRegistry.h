#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct tagMSG;

namespace brellix::platform {

// The system-wide hot keys of one window: ids from the global atom table,
// RegisterHotKey/UnregisterHotKey, and the reading of WM_HOTKEY. Plain Win32,
// so that it is tested without Qt; the Qt service forwards to it.
class Win32HotKeyRegistry {
 public:
  // `window` is the HWND that receives WM_HOTKEY (0: the thread's queue).
  explicit Win32HotKeyRegistry(uintptr_t window) : m_window(window) {}
  // Removes the hot keys that are still registered.
  ~Win32HotKeyRegistry();
  Win32HotKeyRegistry(const Win32HotKeyRegistry&) = delete;
  Win32HotKeyRegistry& operator=(const Win32HotKeyRegistry&) = delete;

  // The global atom of `name`: the same for the same name for the whole run,
  // 0 when the name cannot be added.
  static int32_t AtomOf(const std::string& name);
  // False when the combination is taken, here under another id or elsewhere.
  bool Register(int32_t id, uint32_t modifiers, uint32_t key);
  void Unregister(int32_t id);

  // True for a WM_HOTKEY of this window; modifiers come from the low 16 bits
  // of lParam, the key code from the high 16 bits.
  bool Decode(const tagMSG& message, uint32_t& modifiers, uint32_t& key) const;

 private:
  uintptr_t m_window;
  std::vector<int32_t> m_registered;
};

}  // namespace brellix::platform
