// The Win32 pointer service: the cursor is placed and read back, and the
// button events it synthesises arrive at a window of this test program as
// the matching button messages, at the cursor's position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestWindow.h"
#include "platform/Native.h"

namespace brellix::platform {
namespace {

using test::PumpUntil;
using test::TestWindow;

// Right and bottom are exclusive: 540 and 360. The expected client coordinates below are the
// screen point minus (300, 200), so moving this rectangle means recalculating them.
constexpr RECT kWindow{300, 200, 300 + 240, 200 + 160};

class Win32PointerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    m_pointer = CreateNativePointer(error);
    // A fatal failure here makes gtest skip the test body, so the tests can use m_pointer without
    // checking it.
    ASSERT_NE(m_pointer, nullptr) << error;
    m_window = std::make_unique<TestWindow>(kWindow.left, kWindow.top, kWindow.right - kWindow.left,
                                            kWindow.bottom - kWindow.top,
                                            [](int32_t, int32_t) { return 0x336699u; });
    // The window must be on screen before a test clicks, because button input goes to whatever
    // lies under the cursor.
    ASSERT_TRUE(PumpUntil([&] { return m_window->Painted(); }));
    ::SetForegroundWindow(m_window->Handle());
  }

  std::unique_ptr<IPointer> m_pointer;
  std::unique_ptr<TestWindow> m_window;
};

TEST_F(Win32PointerTest, CursorGoesWhereItIsPut) {
  // Only (310, 215) lies inside the test window. The screen must be larger than 1000 by 700, since
  // Windows keeps the cursor within it.
  for (const TPoint p : {TPoint{0, 0}, TPoint{310, 215}, TPoint{1000, 700}, TPoint{17, 503}}) {
    m_pointer->SetCursorPos(p.X, p.Y);
    EXPECT_EQ(m_pointer->GetCursorPos(), p) << p.X << "," << p.Y;
  }
}

TEST_F(Win32PointerTest, ButtonEventsArriveAsButtonMessagesAtTheCursor) {
  using F = MouseEventFlag;
  // The cases share one window and run in order: the last releases the right button that the third
  // leaves down, so keep those two together.
  const struct {
    const char* name;
    TPoint at;  // screen point
    std::vector<F> events;
    // For example, (539, 201) becomes 239,1, in the window's last column. A double click is
    // expected as two plain presses, as Windows sends WM_LBUTTONDBLCLK only to window classes with
    // CS_DBLCLKS.
    std::vector<std::string> messages;  // client coordinates
  } cases[] = {
      {"every button down and up",
       {350, 260},
       {F::LeftDown, F::LeftUp, F::RightDown, F::RightUp, F::MiddleDown, F::MiddleUp},
       {"WM_LBUTTONDOWN 50,60", "WM_LBUTTONUP 50,60", "WM_RBUTTONDOWN 50,60", "WM_RBUTTONUP 50,60",
        "WM_MBUTTONDOWN 50,60", "WM_MBUTTONUP 50,60"}},
      {"a double click, back to back",
       {301, 358},
       {F::LeftDown, F::LeftUp, F::LeftDown, F::LeftUp},
       {"WM_LBUTTONDOWN 1,158", "WM_LBUTTONUP 1,158", "WM_LBUTTONDOWN 1,158",
        "WM_LBUTTONUP 1,158"}},
      {"a right button held and let go later",
       {539, 201},
       {F::RightDown},
       {"WM_RBUTTONDOWN 239,1"}},
      {"... and its release", {539, 201}, {F::RightUp}, {"WM_RBUTTONUP 239,1"}},
  };
  for (const auto& c : cases) {
    m_window->ClearMessages();
    m_pointer->SetCursorPos(c.at.X, c.at.Y);
    for (const F flag : c.events) m_pointer->MouseEvent(flag);
    // The result can be ignored: after a timeout the comparison below fails and prints what did
    // arrive.
    PumpUntil([&] { return m_window->Messages().size() >= c.messages.size(); });
    EXPECT_EQ(m_window->Messages(), c.messages) << c.name;
  }
}

}  // namespace
}  // namespace brellix::platform
