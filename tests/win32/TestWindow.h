#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace brellix::test {

// A pixel value: red in bits 16-23, green 8-15, blue 0-7.
using PixelFunction = std::function<uint32_t(int32_t x, int32_t y)>;

// A top-most popup window of the test program at a fixed screen place,
// painted from a pixel function, that records the mouse button messages it
// receives as text ("WM_LBUTTONDOWN 12,34", client coordinates).
class TestWindow {
 public:
  TestWindow(int32_t left, int32_t top, int32_t width, int32_t height, PixelFunction pixel);
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  HWND Handle() const { return m_window; }
  RECT ScreenRect() const;
  bool Painted() const { return m_painted; }
  const std::vector<std::string>& Messages() const { return m_messages; }
  void ClearMessages() { m_messages.clear(); }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Paint();

  HWND m_window = nullptr;
  int32_t m_width;
  int32_t m_height;
  std::vector<uint32_t> m_pixels;  // top row first, as a 32-bit top-down DIB
  bool m_painted = false;
  std::vector<std::string> m_messages;
};

// Handles every pending message of this thread.
void PumpMessages();
// Waits for this thread's messages until `done` holds or the time runs out
// (the display and wine take their time to show a window); answers `done()`.
// `done` reads the messages itself.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000);
// The same, with every message handled before `done` is asked.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000);

}  // namespace brellix::test
