#pragma once

#include <QObject>
#include <cstdint>
#include <string>

namespace brellix::platform {

inline constexpr uint32_t MOD_CONTROL_FLAG = 2;  // the Win32 MOD_CONTROL value
inline constexpr uint32_t VK_F1_CODE = 112;      // the Win32 VK_F1 value; F12 is 123

// System-wide hot keys bound to the main window. Keys and modifiers use the
// Win32 numbering on every platform. A press arrives as HotKeyPressed with the
// modifiers and the key code, on the user-interface thread.
class THotKeyService : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // A stable id for a name, the same for the same name for the whole run.
  virtual int32_t AddAtom(const std::string& name) = 0;
  // Registers modifiers+key under id. False when the combination is taken,
  // by this program under another id or by another program.
  virtual bool Register(int32_t id, uint32_t modifiers, uint32_t key) = 0;
  // Removes the hot key of that id, if there is one.
  virtual void Unregister(int32_t id) = 0;

 signals:
  void HotKeyPressed(uint32_t modifiers, uint32_t key);
};

}  // namespace brellix::platform
