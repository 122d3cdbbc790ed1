/*
 * Models a hot-key table in memory and logs each call that a program or the simulated user makes.
 * Register consults both this program's combinations and those held elsewhere, and Press looks
 * only at the former before emitting the signal.
 */
#include "platform/fake/FakeHotKeys.h"

#include <string>

namespace brellix::platform {

namespace {

// The first id handed out, the start of the global atoms' range.
constexpr int32_t kFirstAtom = 0xC000;

std::string Combo(uint32_t modifiers, uint32_t key) {
  return std::to_string(modifiers) + " " + std::to_string(key);
}

}  // namespace

int32_t FakeHotKeys::AddAtom(const std::string& name) {
  auto found = m_atoms.find(name);
  if (found == m_atoms.end()) {
    // Atoms are never removed, so the map's size gives the next free number: the first name gets
    // 49152, the second 49153, and a repeated name its old one.
    const int32_t atom = kFirstAtom + static_cast<int32_t>(m_atoms.size());
    found = m_atoms.emplace(name, atom).first;
  }
  m_calls.push_back("atom " + name + " " + std::to_string(found->second));
  return found->second;
}

bool FakeHotKeys::Register(int32_t id, uint32_t modifiers, uint32_t key) {
  const Combination combination{modifiers, key};
  // A combination already registered is refused even to the id that holds it.
  const bool taken = m_registered.count(combination) > 0 || m_heldElsewhere.count(combination) > 0;
  if (!taken) m_registered.emplace(combination, id);
  m_calls.push_back("register " + std::to_string(id) + " " + Combo(modifiers, key) +
                    (taken ? " refused" : " ok"));
  return !taken;
}

void FakeHotKeys::Unregister(int32_t id) {
  // One id may hold several combinations; all of them go.
  std::erase_if(m_registered, [id](const auto& entry) { return entry.second == id; });
  m_calls.push_back("unregister " + std::to_string(id));
}

bool FakeHotKeys::Press(uint32_t modifiers, uint32_t key) {
  const bool ours = m_registered.count({modifiers, key}) > 0;
  // Logged before the signal, so calls made by a directly connected handler appear after the
  // press.
  m_calls.push_back("press " + Combo(modifiers, key) + (ours ? " delivered" : " dropped"));
  if (ours) emit HotKeyPressed(modifiers, key);
  return ours;
}

void FakeHotKeys::HoldByOtherProgram(uint32_t modifiers, uint32_t key) {
  ++m_heldElsewhere[{modifiers, key}];
}

void FakeHotKeys::ReleaseByOtherProgram(uint32_t modifiers, uint32_t key) {
  auto found = m_heldElsewhere.find({modifiers, key});
  // Holds are counted: two holds need two releases. The entry must go at zero because Register
  // tests for its presence, not its count.
  if (found != m_heldElsewhere.end() && --found->second <= 0) m_heldElsewhere.erase(found);
}

std::optional<int32_t> FakeHotKeys::HolderOf(uint32_t modifiers, uint32_t key) const {
  const auto found = m_registered.find({modifiers, key});
  if (found == m_registered.end()) return std::nullopt;
  return found->second;
}

}  // namespace brellix::platform
