#include "platform/wayland/WaylandHotKeys.h"

namespace brellix::platform {

int32_t WaylandHotKeys::AddAtom(const std::string& name) {
  // Counted from 0xC000, where the ids of named hot keys begin on Windows.
  const auto [entry, added] = m_atoms.emplace(name, 0xC000 + static_cast<int32_t>(m_atoms.size()));
  (void)added;
  return entry->second;
}

bool WaylandHotKeys::Register(int32_t, uint32_t, uint32_t) {
  return false;
}

void WaylandHotKeys::Unregister(int32_t) {}

}  // namespace brellix::platform
