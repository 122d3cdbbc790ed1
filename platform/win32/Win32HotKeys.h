#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>

#include "platform/HotKeys.h"
#include "platform/win32/Win32HotKeyRegistry.h"

namespace brellix::platform {

// The hot-key service of the Windows build: Ctrl+key hot keys registered for
// the main window, whose WM_HOTKEY messages are taken out of Qt's event loop
// by a native event filter and reported as HotKeyPressed. CreateNativeHotKeys
// binds it to the main window given as the parent.
class Win32HotKeys : public THotKeyService, public QAbstractNativeEventFilter {
 public:
  // `window` is the native handle of the window that receives the hot keys;
  // 0 sends them to the thread's queue instead.
  explicit Win32HotKeys(uintptr_t window, QObject* parent = nullptr);
  ~Win32HotKeys() override;

  int32_t AddAtom(const std::string& name) override;
  bool Register(int32_t id, uint32_t modifiers, uint32_t key) override;
  void Unregister(int32_t id) override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  Win32HotKeyRegistry m_registry;
};

}  // namespace brellix::platform
