// A window of wine's own for the tests that drive brellix.exe from outside:
// wine's synthesised input reaches only wine windows, so the picture that a
// run clicks must be shown by a wine program. It shows a known picture of
// 160 x 120 screen pixels, and reports on its standard output, one line each
// and at once:
//   "ready L,T"          the screen place of the picture's top-left pixel
//   "down X,Y" / "up X,Y" each left button press and release, picture pixels
// It counts physical pixels whatever the desktop's DPI.
//
// Usage: win32_click_target.exe LEFT TOP
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr const char* kTitle = "Brellix click target";

std::vector<uint32_t> g_pixels;

// Stripes and a checker of colours that nothing else on the test desktop
// shows, so the picture is found here and only here.
uint32_t PixelAt(int x, int y) {
  const uint32_t red = static_cast<uint32_t>((x * 7 + y * 3) & 0xff);
  const uint32_t green = ((x / 8 + y / 8) & 1) != 0 ? 0xd0u : 0x30u;
  const uint32_t blue = static_cast<uint32_t>((y * 5 + 40) & 0xff);
  return (red << 16) | (green << 8) | blue;
}

void Report(const char* what, LPARAM lParam) {
  std::printf("%s %d,%d\n", what, static_cast<int16_t>(LOWORD(lParam)),
              static_cast<int16_t>(HIWORD(lParam)));
  std::fflush(stdout);
}

void Paint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(window, &paint);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = kWidth;
  info.bmiHeader.biHeight = -kHeight;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  ::SetDIBitsToDevice(dc, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, g_pixels.data(), &info,
                      DIB_RGB_COLORS);
  ::EndPaint(window, &paint);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case WM_LBUTTONDOWN:
      Report("down", lParam);
      return 0;
    case WM_LBUTTONUP:
      Report("up", lParam);
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: win32_click_target LEFT TOP\n");
    return 2;
  }
  // Physical pixels: the place and the picture stay the same at any DPI.
  ::SetProcessDPIAware();
  g_pixels.resize(static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) g_pixels[static_cast<size_t>(y) * kWidth + x] = PixelAt(x, y);
  }

  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = ::GetModuleHandleA(nullptr);
  windowClass.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
  windowClass.lpszClassName = "BrellixClickTarget";
  ::RegisterClassA(&windowClass);

  // A plain captioned window, which the window manager can give the focus,
  // with a client area exactly the size of the picture.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
  RECT outer{0, 0, kWidth, kHeight};
  ::AdjustWindowRect(&outer, style, FALSE);
  HWND window =
      ::CreateWindowExA(0, windowClass.lpszClassName, kTitle, style, std::atoi(argv[1]),
                        std::atoi(argv[2]), outer.right - outer.left, outer.bottom - outer.top,
                        nullptr, nullptr, windowClass.hInstance, nullptr);
  if (window == nullptr) return 1;
  ::ShowWindow(window, SW_SHOWNORMAL);
  ::UpdateWindow(window);

  // The window manager may place the window elsewhere: report where its
  // picture really is, once it has settled.
  MSG message;
  bool reported = false;
  ::SetTimer(window, 1, 500, nullptr);
  while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER && message.hwnd == window && !reported) {
      reported = true;
      ::KillTimer(window, 1);
      POINT origin{0, 0};
      ::ClientToScreen(window, &origin);
      std::printf("ready %ld,%ld\n", origin.x, origin.y);
      std::fflush(stdout);
      continue;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
  }
  return 0;
}
