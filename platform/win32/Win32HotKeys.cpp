#include "platform/win32/Win32HotKeys.h"

#include <windows.h>
// windows.h turns AddAtom into AddAtomA, which would rename the service's own
// AddAtom in this file only.
#undef AddAtom

#include <QCoreApplication>
#include <QWidget>
#include <QWindow>

#include "platform/HotKeysNative.h"

namespace brellix::platform {

Win32HotKeys::Win32HotKeys(uintptr_t window, QObject* parent)
    : THotKeyService(parent), m_registry(window) {
  if (auto* app = QCoreApplication::instance()) app->installNativeEventFilter(this);
}

Win32HotKeys::~Win32HotKeys() {
  if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

int32_t Win32HotKeys::AddAtom(const std::string& name) {
  return Win32HotKeyRegistry::AtomOf(name);
}

bool Win32HotKeys::Register(int32_t id, uint32_t modifiers, uint32_t key) {
  return m_registry.Register(id, modifiers, key);
}

void Win32HotKeys::Unregister(int32_t id) {
  m_registry.Unregister(id);
}

bool Win32HotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) {
  if (eventType != "windows_generic_MSG" || !message) return false;
  uint32_t modifiers = 0;
  uint32_t key = 0;
  if (!m_registry.Decode(*static_cast<const MSG*>(message), modifiers, key)) return false;
  // Taken here, so Qt does not dispatch it to the window a second time.
  if (result) *result = 0;
  emit HotKeyPressed(modifiers, key);
  return true;
}

std::unique_ptr<THotKeyService> CreateNativeHotKeys(QObject* parent, std::string& error) {
  error.clear();
  // The hot keys belong to the main window's handle, which stays the same
  // while the window is hidden; without a window they go to the thread.
  uintptr_t window = 0;
  if (parent && parent->isWidgetType()) {
    window = static_cast<uintptr_t>(static_cast<QWidget*>(parent)->window()->winId());
  } else if (parent && parent->isWindowType()) {
    window = static_cast<uintptr_t>(static_cast<QWindow*>(parent)->winId());
  }
  return std::make_unique<Win32HotKeys>(window, parent);
}

}  // namespace brellix::platform
