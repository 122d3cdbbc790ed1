/*
 * Shows a window with pixels computed once at construction and turns the mouse button messages it
 * receives into lines of text. The window belongs to the thread that constructs it, and posted
 * clicks reach it only while that thread dispatches messages, so a test must pump between acting
 * and checking. WindowProc finds its object through the window's user data, which holds the
 * pointer from WM_NCCREATE until WM_NCDESTROY.
 */
#include "TestWindow.h"

namespace brellix::test {

namespace {

constexpr const char* kClassName = "BrellixTestWindow";

// The 16-bit halves are signed: a low word of 0xfffb reads as -5, not 65531.
std::string At(LPARAM lParam) {
  const auto x = static_cast<int16_t>(LOWORD(lParam));
  const auto y = static_cast<int16_t>(HIWORD(lParam));
  return std::to_string(x) + "," + std::to_string(y);
}

// Null tells WindowProc that the message is not recorded and goes to the default handling.
const char* ButtonMessageName(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN:
      return "WM_LBUTTONDOWN";
    case WM_LBUTTONUP:
      return "WM_LBUTTONUP";
    case WM_RBUTTONDOWN:
      return "WM_RBUTTONDOWN";
    case WM_RBUTTONUP:
      return "WM_RBUTTONUP";
    case WM_MBUTTONDOWN:
      return "WM_MBUTTONDOWN";
    case WM_MBUTTONUP:
      return "WM_MBUTTONUP";
    case WM_LBUTTONDBLCLK:
      return "WM_LBUTTONDBLCLK";
    case WM_RBUTTONDBLCLK:
      return "WM_RBUTTONDBLCLK";
    case WM_MBUTTONDBLCLK:
      return "WM_MBUTTONDBLCLK";
    default:
      return nullptr;
  }
}

}  // namespace

TestWindow::TestWindow(int32_t left, int32_t top, int32_t width, int32_t height,
                       PixelFunction pixel)
    : m_width(width), m_height(height), m_pixels(static_cast<size_t>(width) * height) {
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      m_pixels[static_cast<size_t>(y) * width + x] = pixel(x, y) & 0xffffffu;
    }
  }
  // A static local registers the class once per process, since registering the same name again
  // would fail.
  static const ATOM windowClass = [] {
    // No CS_DBLCLKS: two quick clicks stay two downs and two ups.
    WNDCLASSA c{};
    c.lpfnWndProc = &TestWindow::WindowProc;
    c.hInstance = ::GetModuleHandleA(nullptr);
    c.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    c.lpszClassName = kClassName;
    return ::RegisterClassA(&c);
  }();
  (void)windowClass;
  // Passing `this` lets WindowProc store the object before this call returns. A popup has no
  // frame, so client coordinates equal picture pixels.
  m_window = ::CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClassName, "Brellix test",
                               WS_POPUP, left, top, width, height, nullptr, nullptr,
                               ::GetModuleHandleA(nullptr), this);
  if (m_window) {
    ::ShowWindow(m_window, SW_SHOWNORMAL);
    ::SetWindowPos(m_window, HWND_TOPMOST, left, top, width, height, SWP_SHOWWINDOW);
    ::UpdateWindow(m_window);
  }
}

// DestroyWindow runs WindowProc while the object still exists; the pump then clears leftover
// messages from the thread's queue.
TestWindow::~TestWindow() {
  if (m_window) ::DestroyWindow(m_window);
  PumpMessages();
}

RECT TestWindow::ScreenRect() const {
  RECT rect{};
  if (m_window) ::GetWindowRect(m_window, &rect);
  return rect;
}

LRESULT CALLBACK TestWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<TestWindow*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
  if (self) {
    if (message == WM_PAINT) {
      self->Paint();
      return 0;
    }
    if (message == WM_ERASEBKGND) return 1;  // the paint covers every pixel
    if (const char* name = ButtonMessageName(message)) {
      self->m_messages.push_back(std::string(name) + " " + At(lParam));
      return 0;
    }
    // Clearing both pointers keeps later messages from the object and stops the destructor
    // destroying the window twice.
    if (message == WM_NCDESTROY) {
      ::SetWindowLongPtrA(window, GWLP_USERDATA, 0);
      self->m_window = nullptr;
    }
  }
  return ::DefWindowProcA(window, message, wParam, lParam);
}

// BeginPaint also validates the window; without it WM_PAINT would keep coming.
void TestWindow::Paint() {
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(m_window, &paint);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = m_width;
  info.bmiHeader.biHeight = -m_height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  ::SetDIBitsToDevice(dc, 0, 0, m_width, m_height, 0, 0, 0, m_height, m_pixels.data(), &info,
                      DIB_RGB_COLORS);
  ::EndPaint(m_window, &paint);
  ::GdiFlush();
  m_painted = true;
}

// A WM_QUIT is removed like the rest and does not end the loop.
void PumpMessages() {
  MSG message;
  while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
  }
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
  while (true) {
    // Asked before the deadline check, so `done` runs at least once even with a timeout of 0.
    if (done()) return true;
    if (::GetTickCount64() >= deadline) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

// Pumping inside the condition lets `done` see the effects of messages handled in the same round.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  return WaitUntil(
      [&] {
        PumpMessages();
        return done();
      },
      timeoutMs);
}

}  // namespace brellix::test
