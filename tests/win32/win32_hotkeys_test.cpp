// The Win32 hot keys of the main window: ids from the global atoms, Ctrl+F-key
// registrations that refuse a combination already taken, and WM_HOTKEY read
// back as modifiers and key, from keys typed through SendInput.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "TestWindow.h"
#include "platform/win32/Win32HotKeyRegistry.h"

namespace brellix::platform {
namespace {

using test::PumpUntil;
using test::TestWindow;
using test::WaitUntil;

constexpr uint32_t kCtrl = MOD_CONTROL;

class Win32HotKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_window =
        std::make_unique<TestWindow>(100, 400, 120, 80, [](int32_t, int32_t) { return 0x808000u; });
    ASSERT_TRUE(PumpUntil([&] { return m_window->Painted(); }));
    m_start = Win32HotKeyRegistry::AtomOf("KOHUHotKeyStart");
    m_stop = Win32HotKeyRegistry::AtomOf("KOHUHotKeyStop");
  }

  uintptr_t Window() const { return reinterpret_cast<uintptr_t>(m_window->Handle()); }

  // Pumps this thread's messages as the program's event loop does, keeping
  // the hot keys that the registry recognises, until `count` have come.
  std::vector<std::pair<uint32_t, uint32_t>> ReadHotKeys(const Win32HotKeyRegistry& registry,
                                                         size_t count) {
    std::vector<std::pair<uint32_t, uint32_t>> keys;
    WaitUntil([&] {
      MSG message;
      while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        uint32_t modifiers = 0;
        uint32_t key = 0;
        if (registry.Decode(message, modifiers, key)) {
          keys.emplace_back(modifiers, key);
          continue;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
      }
      return keys.size() >= count;
    });
    return keys;
  }

  static void Type(std::initializer_list<WORD> held, WORD key) {
    std::vector<INPUT> inputs;
    auto add = [&](WORD code, bool up) {
      INPUT input{};
      input.type = INPUT_KEYBOARD;
      input.ki.wVk = code;
      input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
      inputs.push_back(input);
    };
    for (const WORD code : held) add(code, false);
    add(key, false);
    add(key, true);
    for (auto it = std::rbegin(held); it != std::rend(held); ++it) add(*it, true);
    ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  }

  std::unique_ptr<TestWindow> m_window;
  int32_t m_start = 0;
  int32_t m_stop = 0;
};

TEST_F(Win32HotKeysTest, AtomsGiveTwoStableIds) {
  EXPECT_NE(m_start, 0);
  EXPECT_NE(m_stop, 0);
  EXPECT_NE(m_start, m_stop);
  EXPECT_EQ(Win32HotKeyRegistry::AtomOf("KOHUHotKeyStart"), m_start);
  EXPECT_EQ(Win32HotKeyRegistry::AtomOf("KOHUHotKeyStop"), m_stop);
}

TEST_F(Win32HotKeysTest, ACombinationIsRegisteredOnce) {
  Win32HotKeyRegistry registry(Window());
  EXPECT_TRUE(registry.Register(m_start, kCtrl, VK_F2));
  EXPECT_FALSE(registry.Register(m_stop, kCtrl, VK_F2)) << "Ctrl+F2 is taken by the start id";
  EXPECT_TRUE(registry.Register(m_stop, kCtrl, VK_F3));

  // Removing the start key frees its combination for the other id.
  registry.Unregister(m_start);
  registry.Unregister(m_stop);
  EXPECT_TRUE(registry.Register(m_stop, kCtrl, VK_F2));
  // A second registry on the same window, as after a re-registration.
  {
    Win32HotKeyRegistry other(Window());
    EXPECT_FALSE(other.Register(m_start, kCtrl, VK_F2));
    EXPECT_TRUE(other.Register(m_start, kCtrl, VK_F4));
  }
  // The destroyed registry gave its keys back; this one still holds its own.
  EXPECT_TRUE(registry.Register(m_start, kCtrl, VK_F4));
  EXPECT_FALSE(registry.Register(m_start + 1, kCtrl, VK_F2));
}

TEST_F(Win32HotKeysTest, HotKeyMessagesAreDecodedFromLParam) {
  Win32HotKeyRegistry registry(Window());
  const struct {
    const char* name;
    HWND window;
    UINT message;
    LPARAM lParam;
    bool decoded;
    uint32_t modifiers, key;
  } cases[] = {
      {"Ctrl+F2", m_window->Handle(), WM_HOTKEY, MAKELPARAM(MOD_CONTROL, VK_F2), true, 2, 113},
      {"Ctrl+Shift+F12", m_window->Handle(), WM_HOTKEY, MAKELPARAM(MOD_CONTROL | MOD_SHIFT, VK_F12),
       true, 6, 123},
      {"another window's", ::GetDesktopWindow(), WM_HOTKEY, MAKELPARAM(MOD_CONTROL, VK_F2), false,
       0, 0},
      {"another message", m_window->Handle(), WM_KEYDOWN, MAKELPARAM(MOD_CONTROL, VK_F2), false, 0,
       0},
  };
  for (const auto& c : cases) {
    MSG message{};
    message.hwnd = c.window;
    message.message = c.message;
    message.wParam = static_cast<WPARAM>(m_start);
    message.lParam = c.lParam;
    uint32_t modifiers = 0;
    uint32_t key = 0;
    EXPECT_EQ(registry.Decode(message, modifiers, key), c.decoded) << c.name;
    EXPECT_EQ(modifiers, c.modifiers) << c.name;
    EXPECT_EQ(key, c.key) << c.name;
  }
}

TEST_F(Win32HotKeysTest, TypedHotKeysArriveWithTheirModifiersAndKey) {
  Win32HotKeyRegistry registry(Window());
  ASSERT_TRUE(registry.Register(m_start, kCtrl, VK_F2));
  ASSERT_TRUE(registry.Register(m_stop, kCtrl, VK_F3));
  ::SetForegroundWindow(m_window->Handle());

  // Ctrl+Shift+F2 and a lone F3 are not hot keys; the two that follow are,
  // and once they have come nothing else is waiting in between.
  Type({VK_CONTROL, VK_SHIFT}, VK_F2);
  Type({}, VK_F3);
  Type({VK_CONTROL}, VK_F3);
  Type({VK_CONTROL}, VK_F2);
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {{2, VK_F3}, {2, VK_F2}};
  EXPECT_EQ(ReadHotKeys(registry, 2), expected);
}

}  // namespace
}  // namespace brellix::platform
