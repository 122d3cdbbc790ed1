// The X11 pointer on a private X server: moves read back by the server, and
// button events delivered to a window at the cursor's position.

// GoogleTest comes before Xlib, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/x11/X11Display.h"
#include "platform/x11/X11Pointer.h"
#include "tests/x11/x11_test_server.h"

namespace brellix {
namespace {

using platform::MouseEventFlag;
using platform::X11Display;
using platform::X11Pointer;
using test::PrivateXServer;
using test::TestWindow;

// Where the server itself says the pointer is, in root coordinates.
TPoint ServerPointer(::Display* display) {
  ::Window root = 0;
  ::Window child = 0;
  // Both root coordinates start at -1, which is off the screen, so a query that filled nothing in
  // could not pass for the corner 0,0.
  int rootX = -1;
  int rootY = -1;
  int winX = 0;
  int winY = 0;
  unsigned int mask = 0;
  // The query waits for the server's reply, so it gives the server's current position and not one
  // remembered by the client.
  XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX, &winY,
                &mask);
  return {rootX, rootY};
}

// Every test gets its own server and two connections to it. The pointer under test moves through
// m_display while m_observer asks the server separately, so a move that stayed on the client side
// would show up as a mismatch.
class X11PointerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT here ends SetUp and skips the test body, but TearDown still runs. That is
    // why TearDown checks m_observer for null.
    ASSERT_TRUE(m_server.Started()) << m_server.Error();
    m_observer = XOpenDisplay(m_server.Name().c_str());
    ASSERT_NE(m_observer, nullptr);
    std::string error;
    m_display = X11Display::Open(m_server.Name(), error);
    ASSERT_TRUE(m_display) << error;
    m_pointer = X11Pointer::Create(m_display, error);
    ASSERT_TRUE(m_pointer) << error;
  }
  void TearDown() override {
    // The pointer was created from the display, so it goes first. All connections are closed
    // before m_server is destroyed, since Xlib by default exits the process when it finds its
    // server gone.
    m_pointer.reset();
    m_display.reset();
    if (m_observer != nullptr) XCloseDisplay(m_observer);
  }

  // Declared first, so it is built before the other members and destroyed after them. On this
  // screen the largest coordinates are 639 and 479.
  PrivateXServer m_server{"640x480x24"};
  ::Display* m_observer = nullptr;  // a second connection, as another program
  std::shared_ptr<X11Display> m_display;
  std::unique_ptr<X11Pointer> m_pointer;
};

TEST_F(X11PointerTest, SetCursorPosMovesThePointerAndGetCursorPosReadsIt) {
  struct Row {
    TPoint asked;
    TPoint lands;  // the server keeps the pointer on the screen
  };
  // The last row holds the 32-bit extremes. X carries pointer coordinates in 16 bits, and merely
  // cutting these down would give -1 and 0, landing at 0,0 instead of the expected 639,0.
  const std::vector<Row> table = {
      {{0, 0}, {0, 0}},
      {{123, 45}, {123, 45}},
      {{639, 479}, {639, 479}},
      {{-50, 1000}, {0, 479}},
      {{700, -3}, {639, 0}},
      {{320, 240}, {320, 240}},
      {{2147483647, -2147483647 - 1}, {639, 0}},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(::testing::Message() << "asked " << row.asked.X << "," << row.asked.Y);
    m_pointer->SetCursorPos(row.asked.X, row.asked.Y);
    EXPECT_EQ(ServerPointer(m_observer), row.lands);
    EXPECT_EQ(m_pointer->GetCursorPos(), row.lands);
  }
}

TEST_F(X11PointerTest, ButtonEventsReachTheWindowUnderTheCursorInOrder) {
  // The window covers x 200 to 299 and y 150 to 229 of the root. The observer's connection selects
  // the button events, so they arrive there and not on the connection that sends them.
  TestWindow window(m_observer, 200, 150, 100, 80, ButtonPressMask | ButtonReleaseMask);
  struct Expected {
    int type;
    // X numbers the buttons 1 for left, 2 for middle and 3 for right.
    unsigned int button;
  };
  struct Case {
    const char* name;
    std::vector<MouseEventFlag> flags;
    std::vector<Expected> events;
  };
  const std::vector<Case> cases = {
      {"left click",
       {MouseEventFlag::LeftDown, MouseEventFlag::LeftUp},
       {{ButtonPress, 1}, {ButtonRelease, 1}}},
      {"double click",
       {MouseEventFlag::LeftDown, MouseEventFlag::LeftUp, MouseEventFlag::LeftDown,
        MouseEventFlag::LeftUp},
       {{ButtonPress, 1}, {ButtonRelease, 1}, {ButtonPress, 1}, {ButtonRelease, 1}}},
      {"right click",
       {MouseEventFlag::RightDown, MouseEventFlag::RightUp},
       {{ButtonPress, 3}, {ButtonRelease, 3}}},
      {"middle down, then up",
       {MouseEventFlag::MiddleDown, MouseEventFlag::MiddleUp},
       {{ButtonPress, 2}, {ButtonRelease, 2}}},
  };
  // The fourth case has step 3 and clicks at 231,175, which is still inside the window and reads
  // as 31,25 relative to its corner.
  int step = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new place for every case, so each event must carry the latest move.
    const TPoint at{210 + 7 * step, 160 + 5 * step};
    ++step;
    m_pointer->SetCursorPos(at.X, at.Y);
    for (MouseEventFlag flag : c.flags) m_pointer->MouseEvent(flag);
    for (const Expected& expected : c.events) {
      XEvent event;
      // This has to be an ASSERT: without an event the fields compared below would be
      // uninitialised.
      ASSERT_TRUE(test::NextEvent(m_observer, window.Id(), event)) << "an event is missing";
      EXPECT_EQ(event.type, expected.type);
      EXPECT_EQ(event.xbutton.button, expected.button);
      EXPECT_EQ(event.xbutton.x, at.X - 200);
      EXPECT_EQ(event.xbutton.y, at.Y - 150);
      EXPECT_EQ(event.xbutton.x_root, at.X);
      EXPECT_EQ(event.xbutton.y_root, at.Y);
    }
  }
  // The round trip brings in whatever the server has already sent. False keeps those events in the
  // queue, where the check below looks for leftovers.
  XSync(m_observer, False);
  XEvent extra;
  EXPECT_FALSE(
      XCheckWindowEvent(m_observer, window.Id(), ButtonPressMask | ButtonReleaseMask, &extra))
      << "no extra button events";
}

TEST_F(X11PointerTest, CoordinatesCountFromThePrimaryMonitor) {
  XRRMonitorInfo* monitor = XRRAllocateMonitor(m_observer, 0);
  monitor->name = XInternAtom(m_observer, "BRELLIX-POINTER", False);
  monitor->primary = True;
  monitor->x = 200;
  monitor->y = 100;
  monitor->width = 300;
  monitor->height = 200;
  monitor->mwidth = 80;
  monitor->mheight = 50;
  // Makes a 300x200 primary monitor whose corner is at 200,100 on the root, so 10,20 on the
  // monitor is 210,120 for the server.
  XRRSetMonitor(m_observer, DefaultRootWindow(m_observer), monitor);
  XRRFreeMonitors(monitor);
  // The next display uses another connection, so the server must have handled the monitor request
  // before that one opens.
  XSync(m_observer, False);

  std::string error;
  auto display = X11Display::Open(m_server.Name(), error);
  ASSERT_TRUE(display) << error;
  auto pointer = X11Pointer::Create(display, error);
  ASSERT_TRUE(pointer) << error;
  pointer->SetCursorPos(10, 20);
  EXPECT_EQ(ServerPointer(m_observer), (TPoint{210, 120}));
  EXPECT_EQ(pointer->GetCursorPos(), (TPoint{10, 20}));
  // Left of and above the primary monitor, still on the root.
  pointer->SetCursorPos(-150, -60);
  // Negative input is valid here: -150 + 200 = 50 and -60 + 100 = 40, and reading back gives the
  // negative values again.
  EXPECT_EQ(ServerPointer(m_observer), (TPoint{50, 40}));
  EXPECT_EQ(pointer->GetCursorPos(), (TPoint{-150, -60}));
}

// Starts its own server instead of using the fixture, because the extension must be switched off
// at launch. Opening the display still succeeds; only creating the pointer is refused, with an
// error that names the display.
TEST(X11PointerWithoutXTest, RefusesWithAClearError) {
  PrivateXServer server("320x240x24", {"-extension", "XTEST"});
  ASSERT_TRUE(server.Started()) << server.Error();
  std::string error;
  auto display = X11Display::Open(server.Name(), error);
  ASSERT_TRUE(display) << error;
  EXPECT_EQ(X11Pointer::Create(display, error), nullptr);
  EXPECT_EQ(error, "X display \"" + server.Name() +
                       "\" has no XTEST extension: cannot move the pointer or click");
}

}  // namespace
}  // namespace brellix
