#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/HotKeys.h"

namespace brellix::platform {

// Hot keys without a desktop, for tests. It keeps the registrations as the
// system would (a combination belongs to one id; one taken by this program
// or by "another program" is refused) and fires a key on demand. Every call
// is also recorded as a line of text, so a test compares a whole sequence.
class FakeHotKeys : public THotKeyService {
  Q_OBJECT
 public:
  using THotKeyService::THotKeyService;

  int32_t AddAtom(const std::string& name) override;
  bool Register(int32_t id, uint32_t modifiers, uint32_t key) override;
  void Unregister(int32_t id) override;

  // The user presses modifiers+key: HotKeyPressed is emitted when this
  // program holds that combination. True when it was delivered.
  bool Press(uint32_t modifiers, uint32_t key);

  // Another program takes or gives back a combination.
  void HoldByOtherProgram(uint32_t modifiers, uint32_t key);
  void ReleaseByOtherProgram(uint32_t modifiers, uint32_t key);

  // The id holding modifiers+key, if this program holds it.
  std::optional<int32_t> HolderOf(uint32_t modifiers, uint32_t key) const;
  // Every combination this program holds, as (modifiers, key) -> id.
  const std::map<std::pair<uint32_t, uint32_t>, int32_t>& Registrations() const {
    return m_registered;
  }
  // "atom KOHUHotKeyStart 49152", "register 49152 2 113 ok" (or "refused"),
  // "unregister 49152", "press 2 113 delivered" (or "dropped").
  const std::vector<std::string>& Calls() const { return m_calls; }
  void ClearCalls() { m_calls.clear(); }

 private:
  using Combination = std::pair<uint32_t, uint32_t>;

  std::map<std::string, int32_t> m_atoms;
  std::map<Combination, int32_t> m_registered;
  std::map<Combination, int> m_heldElsewhere;
  std::vector<std::string> m_calls;
};

}  // namespace brellix::platform
