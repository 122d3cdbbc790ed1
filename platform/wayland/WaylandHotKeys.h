#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/HotKeys.h"

namespace brellix::platform {

// Hot keys on Wayland, where no ordinary program may take keys system-wide:
// every registration says it cannot be made, quietly, as a combination held
// by another program would. The compositor's own key bindings start and stop
// a run instead (`brellix --start`, `brellix --stop`).
class WaylandHotKeys : public THotKeyService {
  Q_OBJECT
 public:
  using THotKeyService::THotKeyService;

  // A stable id per name, for the life of the service.
  int32_t AddAtom(const std::string& name) override;
  // Always false: nothing is registered.
  bool Register(int32_t id, uint32_t modifiers, uint32_t key) override;
  void Unregister(int32_t id) override;

 private:
  std::map<std::string, int32_t> m_atoms;
};

}  // namespace brellix::platform
