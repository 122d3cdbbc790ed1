#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct _XDisplay;

namespace brellix::test {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  int CentreX() const { return x + width / 2; }
  int CentreY() const { return y + height / 2; }
};

// Pixels of a screen rectangle, 0xRRGGBB, row by row from the top-left.
struct Pixels {
  int width = 0, height = 0;
  std::vector<uint32_t> values;
  uint32_t At(int x, int y) const { return values[static_cast<size_t>(y) * width + x]; }
  bool operator==(const Pixels&) const = default;
};

// The test's own connection to the X test session: it reads windows and the
// screen and plays the user's mouse and keyboard through XTest, as a second
// client beside the program under test.
class Desktop {
 public:
  Desktop();
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  bool Open() const { return m_display != nullptr; }
  int ScreenWidth() const;
  int ScreenHeight() const;

  // The managed top-level window whose title is `title`, or 0.
  unsigned long FindWindow(const std::string& title);
  // Managed top-level windows of the given process id.
  std::vector<unsigned long> WindowsOf(long pid);
  std::string Title(unsigned long window);
  bool Viewable(unsigned long window);
  // The window's area on the screen, its frame not included.
  Rect ClientRect(unsigned long window);
  // The frame around it: left, right, top, bottom as the window manager says.
  std::vector<long> FrameExtents(unsigned long window);
  std::vector<std::string> WindowState(unsigned long window);
  unsigned long ActiveWindow();
  // A viewable window (managed or not) whose WM_CLASS names `className`.
  unsigned long FindViewableByClass(const std::string& className);
  // Asks the window manager to minimise the window, as its minimise button does.
  void Minimise(unsigned long window);
  // Asks the window manager to make the window the active one, as a click
  // on its entry in a task bar does.
  void Activate(unsigned long window);
  // The window's WM_STATE as the window manager set it: 1 normal, 3 iconic
  // (minimised), 0 withdrawn or none (hidden by the program).
  long WmState(unsigned long window);

  void MoveTo(int x, int y);
  void Press(int button);
  void Release(int button);
  void Click(int x, int y, int button = 1);
  // Press at `from`, move there in steps, release at `to`.
  void Drag(int fromX, int fromY, int toX, int toY, int button = 1);
  // Presses and releases the keys named by X keysym names, the first ones
  // held while the last one is pressed: Keys({"Control_L", "a"}).
  void Keys(const std::vector<std::string>& names);
  // Types digits and letters one key each.
  void Type(const std::string& text);

  // Holds Ctrl+key on the root window for this connection, with the Lock
  // and NumLock variants, as another program holding the hot key would.
  bool GrabCtrlKey(const std::string& keyName);
  // True once this connection has received a press of a key it holds.
  bool ReceivedKeyPress();

  Pixels Grab(const Rect& area);
  // The text of the PRIMARY selection (what is selected in some window).
  std::string PrimarySelection();

  // Polls `condition` until it holds or `timeout` passes.
  bool WaitFor(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void Sync();

 private:
  _XDisplay* m_display = nullptr;
  unsigned long m_root = 0;
  unsigned long m_helper = 0;  // receives the selection
};

}  // namespace brellix::test
