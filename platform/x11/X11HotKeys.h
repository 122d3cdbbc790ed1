#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/HotKeys.h"

struct _XDisplay;
class QSocketNotifier;

namespace brellix::platform {

// System-wide hot keys on X11: each combination is a key grab on the root
// window, taken on a connection of its own so that its key events reach
// this service directly and never pass through the windows' connection.
//
// A grab matches the modifier state exactly, and the Lock and NumLock
// states are modifiers on X11: every combination is grabbed four times,
// plain, with Lock, with NumLock and with both, so that the hot key works
// whatever the lock keys show. Ctrl+Shift+key or Ctrl+Alt+key are other
// combinations and are not delivered for a Ctrl+key hot key.
class X11HotKeys : public THotKeyService {
  Q_OBJECT
 public:
  // Opens the display named `displayName` (DISPLAY when null). Needs a
  // running Qt application; empty with `error` set when the display does not
  // answer.
  static std::unique_ptr<X11HotKeys> Open(QObject* parent, std::string& error,
                                          const char* displayName = nullptr);
  ~X11HotKeys() override;

  // The X atom of the name: the same id for the same name on this display,
  // in this program and in any other.
  int32_t AddAtom(const std::string& name) override;
  // Grabs modifiers+key (Win32 numbering: MOD_ALT 1, MOD_CONTROL 2,
  // MOD_SHIFT 4, MOD_WIN 8; VK_F1..VK_F24 = 112..135) with the lock
  // variants. False, with nothing left grabbed, when this program holds the
  // combination already or another program holds any of its variants.
  bool Register(int32_t id, uint32_t modifiers, uint32_t key) override;
  // Gives back every grab of the id.
  void Unregister(int32_t id) override;

  // Reads every event that waits on the connection and emits HotKeyPressed
  // for the presses of registered combinations.
  void ProcessEvents();

 private:
  struct Grab {
    int32_t id = 0;
    uint32_t modifiers = 0;  // Win32 numbering, as registered
    uint32_t key = 0;        // Win32 virtual-key code, as registered
    unsigned keycode = 0;
    unsigned xModifiers = 0;
    unsigned numLockMask = 0;  // the NumLock modifier when the grab was made
    std::vector<unsigned> variants;
  };

  X11HotKeys(_XDisplay* display, QObject* parent);
  unsigned NumLockMask() const;
  void UngrabVariants(const Grab& grab, size_t count);
  void ScheduleEvents();

  _XDisplay* m_display = nullptr;
  unsigned long m_root = 0;
  QSocketNotifier* m_notifier = nullptr;
  std::vector<Grab> m_grabs;
  std::map<std::string, int32_t> m_localAtoms;
};

}  // namespace brellix::platform
