// The X11 screen service on real X servers: painted windows read back through
// both transfers, grabs kept unconverted and converted piece by piece,
// rectangles reaching past the screen, the primary monitor,
// other depths, the error trap and a missing display.

// GoogleTest comes before Xlib, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "image/BitmapData.h"
#include "platform/Native.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11Screen.h"
#include "tests/x11/x11_test_server.h"

namespace brellix {
namespace {

using platform::CaptureResult;
using platform::X11Display;
using platform::X11Screen;
using test::PrivateXServer;
using test::TestWindow;

// Every channel differs from its neighbours, so a swapped byte or a shifted
// row shows.
uint32_t Gradient(int x, int y) {
  return static_cast<uint32_t>(((x * 4 + y) & 0xff) << 16 | ((y * 5 + 3 * x) & 0xff) << 8 |
                               (((x ^ y) * 7 + 1) & 0xff));
}

const std::vector<X11Screen::Transfer> kTransfers = {X11Screen::Transfer::SharedMemory,
                                                     X11Screen::Transfer::GetImage};

std::string TransferName(X11Screen::Transfer transfer) {
  return transfer == X11Screen::Transfer::SharedMemory ? "shared memory" : "XGetImage";
}

// A private 640x480 24-bit server with its own connection for painting.
class X11CaptureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_server = new PrivateXServer("640x480x24");
    if (s_server->Started()) s_painter = XOpenDisplay(s_server->Name().c_str());
  }
  static void TearDownTestSuite() {
    if (s_painter != nullptr) XCloseDisplay(s_painter);
    s_painter = nullptr;
    delete s_server;
    s_server = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(s_server->Started()) << s_server->Error();
    ASSERT_NE(s_painter, nullptr);
    std::string error;
    m_display = X11Display::Open(s_server->Name(), error);
    ASSERT_TRUE(m_display) << error;
  }

  static PrivateXServer* s_server;
  static ::Display* s_painter;
  std::shared_ptr<X11Display> m_display;
};

PrivateXServer* X11CaptureTest::s_server = nullptr;
::Display* X11CaptureTest::s_painter = nullptr;

TEST_F(X11CaptureTest, ReadsThePaintedPixelsOfTheWholeScreenAndOfRectangles) {
  TestWindow window(s_painter, 100, 80, 64, 48);
  window.PaintTrueColor24(Gradient);
  for (auto transfer : kTransfers) {
    SCOPED_TRACE(TransferName(transfer));
    X11Screen screen(m_display, transfer);
    EXPECT_EQ(screen.UsesSharedMemory(), transfer == X11Screen::Transfer::SharedMemory);
    EXPECT_EQ(screen.ScreenWidth(), 640);
    EXPECT_EQ(screen.ScreenHeight(), 480);
    // Sizes change from grab to grab, so the shared image is rebuilt and the
    // segment reused or replaced along the way.
    struct Grab {
      int32_t left, top, width, height;
    };
    for (const Grab& grab : {Grab{100, 80, 64, 48}, Grab{0, 0, 0, 0}, Grab{90, 70, 81, 61},
                             Grab{101, 81, 3, 2}, Grab{0, 0, 0, 0}}) {
      SCOPED_TRACE(::testing::Message() << "grab " << grab.left << "," << grab.top << " "
                                        << grab.width << "x" << grab.height);
      TBDBitmapData buffer;
      ASSERT_TRUE(buffer.CopyScreen(&screen, grab.left, grab.top, grab.width, grab.height))
          << buffer.LastError();
      int mismatches = 0;
      for (int32_t y = 0; y < buffer.Height(); ++y) {
        for (int32_t x = 0; x < buffer.Width(); ++x) {
          const int wx = grab.left + x - 100;
          const int wy = grab.top + y - 80;
          if (wx < 0 || wy < 0 || wx >= 64 || wy >= 48) continue;
          if (buffer.PixelAt(x, y) != Gradient(wx, wy) && ++mismatches <= 5) {
            ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << buffer.PixelAt(x, y)
                          << ", painted " << Gradient(wx, wy);
          }
        }
      }
      EXPECT_EQ(mismatches, 0);
    }
  }
}

TEST_F(X11CaptureTest, WhatLiesBeyondTheScreenIsBlack) {
  // A window in the bottom-right corner, so that the part of a grab beyond
  // the screen lies right next to painted pixels.
  TestWindow window(s_painter, 640 - 32, 480 - 24, 32, 24);
  window.PaintTrueColor24([](int x, int y) { return Gradient(x, y) | 0x808080u; });
  for (auto transfer : kTransfers) {
    SCOPED_TRACE(TransferName(transfer));
    X11Screen screen(m_display, transfer);

    TBDBitmapData buffer;
    ASSERT_TRUE(buffer.CopyScreen(&screen, 640 - 16, 480 - 12, 40, 30)) << buffer.LastError();
    ASSERT_EQ(buffer.Width(), 40);
    ASSERT_EQ(buffer.Height(), 30);
    for (int32_t y = 0; y < 30; ++y) {
      for (int32_t x = 0; x < 40; ++x) {
        const uint32_t expected = (x < 16 && y < 12) ? (Gradient(16 + x, 12 + y) | 0x808080u) : 0u;
        ASSERT_EQ(buffer.PixelAt(x, y), expected) << "pixel " << x << "," << y;
      }
    }

    // Straight through the service: every byte outside the screen is
    // written black, fill bytes included, whatever was there before.
    struct Request {
      int32_t left, top, width, height;
    };
    for (const Request& r : {Request{700, 500, 10, 10}, Request{-20, -10, 30, 15},
                             Request{630, -5, 13, 490}, Request{-2147483647, 0, 5, 5}}) {
      SCOPED_TRACE(::testing::Message() << "request " << r.left << "," << r.top);
      const int32_t lineBytes = ((r.width * 24 + 31) / 32) * 4;
      std::vector<uint8_t> bits(static_cast<size_t>(lineBytes) * r.height, 0xAA);
      ASSERT_EQ(screen.Capture(r.left, r.top, r.width, r.height, bits.data(), lineBytes),
                CaptureResult::Ok);
      for (int32_t row = 0; row < r.height; ++row) {
        for (int32_t col = 0; col < lineBytes; ++col) {
          const int64_t sx = int64_t{r.left} + col / 3;
          const int64_t sy = int64_t{r.top} + row;
          const bool onScreen = col < 3 * r.width && sx >= 0 && sy >= 0 && sx < 640 && sy < 480;
          if (onScreen) continue;
          ASSERT_EQ(bits[static_cast<size_t>(r.height - 1 - row) * lineBytes + col], 0)
              << "byte " << col << " of row " << row;
        }
      }
    }
  }
}

// A grab kept unconverted: any piece of it converts to exactly what Capture
// gives, until the next grab of either kind takes it away. A rectangle
// reaching past the screen, or no shared memory, gives no such grab.
TEST_F(X11CaptureTest, GrabbedRowsConvertAsCaptureUntilTheNextGrab) {
  TestWindow window(s_painter, 100, 80, 64, 48);
  window.PaintTrueColor24(Gradient);
  X11Screen screen(m_display);
  TBDBitmapData captured;
  ASSERT_TRUE(captured.CopyScreen(&screen, 90, 70, 81, 61)) << captured.LastError();
  const uint64_t grab = screen.GrabRows(90, 70, 81, 61);
  ASSERT_NE(grab, 0u);
  TBDBitmapData pieces;
  ASSERT_TRUE(pieces.SetSize(81, 61));
  uint8_t* bits = pieces.Bits();
  const int32_t line = pieces.LineBytes();
  EXPECT_TRUE(screen.ConvertGrabbedRows(grab, 0, 9, 0, 81, bits, line));
  EXPECT_TRUE(screen.ConvertGrabbedRows(grab, 10, 60, 0, 40, bits, line));
  EXPECT_TRUE(screen.ConvertGrabbedRows(grab, 10, 60, 40, 41, bits, line));
  for (int32_t y = 0; y < 61; ++y) {
    for (int32_t x = 0; x < 81; ++x) {
      ASSERT_EQ(pieces.PixelAt(x, y), captured.PixelAt(x, y)) << "pixel " << x << "," << y;
    }
  }
  // Beyond the grab.
  EXPECT_FALSE(screen.ConvertGrabbedRows(grab, 60, 61, 0, 81, bits, line));
  EXPECT_FALSE(screen.ConvertGrabbedRows(grab, 0, 0, 80, 2, bits, line));
  EXPECT_FALSE(screen.ConvertGrabbedRows(grab + 1, 0, 0, 0, 81, bits, line));
  // A later grab of either kind.
  const uint64_t next = screen.GrabRows(90, 70, 81, 61);
  ASSERT_NE(next, 0u);
  EXPECT_FALSE(screen.ConvertGrabbedRows(grab, 0, 0, 0, 81, bits, line));
  EXPECT_TRUE(screen.ConvertGrabbedRows(next, 0, 0, 0, 81, bits, line));
  ASSERT_TRUE(captured.CopyScreen(&screen, 0, 0, 10, 10));
  EXPECT_FALSE(screen.ConvertGrabbedRows(next, 0, 0, 0, 81, bits, line));
  // No such grab.
  EXPECT_EQ(screen.GrabRows(630, 0, 20, 10), 0u);
  EXPECT_EQ(screen.GrabRows(-1, 0, 20, 10), 0u);
  X11Screen plain(m_display, X11Screen::Transfer::GetImage);
  EXPECT_EQ(plain.GrabRows(90, 70, 81, 61), 0u);
}

TEST_F(X11CaptureTest, ErrorTrapCatchesFailedRequestsAndRestoresTheHandler) {
  static int outsideErrors = 0;
  auto* const counting = +[](::Display*, ::XErrorEvent*) {
    ++outsideErrors;
    return 0;
  };
  ::Display* display = m_display->Handle();
  auto* const before = XSetErrorHandler(counting);
  {
    platform::X11ErrorTrap outer(display);
    {
      platform::X11ErrorTrap inner(display);
      // A rectangle past the root is BadMatch: without the trap, Xlib's
      // default handler would end the process here.
      XImage* image = XGetImage(display, m_display->Root(), 600, 400, 100, 100, AllPlanes, ZPixmap);
      EXPECT_EQ(image, nullptr);
      EXPECT_TRUE(inner.Failed());
      EXPECT_EQ(inner.ErrorCode(), BadMatch);
    }
    EXPECT_FALSE(outer.Failed()) << "the inner trap took the error";
    XImage* image = XGetImage(display, m_display->Root(), 0, 0, 10, 10, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    XDestroyImage(image);
    EXPECT_FALSE(outer.Failed());
  }
  EXPECT_EQ(outsideErrors, 0);
  EXPECT_EQ(XSetErrorHandler(before), counting) << "the handler before the traps is back";
}

// A primary RandR monitor in the bottom-right quarter of an 800x600 root:
// screen coordinates count from its corner, and a grab past its right and
// bottom edges reaches past the root and comes back black.
TEST(X11PrimaryMonitor, CoordinatesCountFromThePrimaryMonitor) {
  PrivateXServer server("800x600x24");
  ASSERT_TRUE(server.Started()) << server.Error();
  // Closed after the window below is gone.
  std::unique_ptr<::Display, decltype(&XCloseDisplay)> connection(
      XOpenDisplay(server.Name().c_str()), &XCloseDisplay);
  ::Display* painter = connection.get();
  ASSERT_NE(painter, nullptr);
  {
    std::string error;
    auto plain = X11Display::Open(server.Name(), error);
    ASSERT_TRUE(plain) << error;
    EXPECT_EQ(plain->Primary().X, 0);
    EXPECT_EQ(plain->Primary().Width, 800);
    EXPECT_EQ(plain->Primary().Height, 600);
  }

  XRRMonitorInfo* monitor = XRRAllocateMonitor(painter, 0);
  monitor->name = XInternAtom(painter, "BRELLIX-TEST", False);
  monitor->primary = True;
  monitor->automatic = False;
  monitor->x = 400;
  monitor->y = 300;
  monitor->width = 400;
  monitor->height = 300;
  monitor->mwidth = 100;
  monitor->mheight = 75;
  XRRSetMonitor(painter, DefaultRootWindow(painter), monitor);
  XRRFreeMonitors(monitor);
  XSync(painter, False);

  TestWindow window(painter, 400 + 380, 300 + 290, 20, 10);
  window.PaintTrueColor24(Gradient);

  std::string error;
  auto display = X11Display::Open(server.Name(), error);
  ASSERT_TRUE(display) << error;
  EXPECT_EQ(display->Primary().X, 400);
  EXPECT_EQ(display->Primary().Y, 300);
  for (auto transfer : kTransfers) {
    SCOPED_TRACE(TransferName(transfer));
    X11Screen screen(display, transfer);
    EXPECT_EQ(screen.ScreenWidth(), 400);
    EXPECT_EQ(screen.ScreenHeight(), 300);
    TBDBitmapData buffer;
    ASSERT_TRUE(buffer.CopyScreen(&screen, 370, 285, 40, 20)) << buffer.LastError();
    for (int32_t y = 0; y < 20; ++y) {
      for (int32_t x = 0; x < 40; ++x) {
        const int wx = 370 + x - 380;
        const int wy = 285 + y - 290;
        const bool onWindow = wx >= 0 && wy >= 0 && wx < 20 && wy < 10;
        ASSERT_EQ(buffer.PixelAt(x, y), onWindow ? Gradient(wx, wy) : 0u)
            << "pixel " << x << "," << y;
      }
    }
  }
}

// Screens of 16 bits (TrueColor 5-6-5) and 8 bits (indexed colours) take the
// generic path: each pixel reads as the colour the server says it shows.
TEST(X11OtherDepths, ReadColoursAsTheServerShowsThem) {
  const std::vector<uint32_t> colours = {0x000000, 0xffffff, 0xff0000, 0x00ff00, 0x0000ff, 0x808080,
                                         0x123456, 0xfedcba, 0x7f3f1f, 0x010203, 0xc0ffee, 0x00ffff,
                                         0x8040c0, 0x333333, 0xa5a5a5, 0x5a005a};
  for (const char* spec : {"320x240x16", "320x240x8"}) {
    SCOPED_TRACE(spec);
    PrivateXServer server(spec);
    ASSERT_TRUE(server.Started()) << server.Error();
    ::Display* painter = XOpenDisplay(server.Name().c_str());
    ASSERT_NE(painter, nullptr);
    {
      TestWindow window(painter, 50, 40, 32, 32);
      std::vector<uint32_t> shown;
      for (size_t i = 0; i < colours.size(); ++i) {
        shown.push_back(window.FillNearest(static_cast<int>(i % 4) * 8, static_cast<int>(i / 4) * 8,
                                           8, 8, colours[i]));
        ASSERT_NE(shown.back(), 0xffffffffu) << "no colour cell for " << std::hex << colours[i];
      }
      std::string error;
      auto display = X11Display::Open(server.Name(), error);
      ASSERT_TRUE(display) << error;
      for (auto transfer : kTransfers) {
        SCOPED_TRACE(TransferName(transfer));
        X11Screen screen(display, transfer);
        TBDBitmapData buffer;
        ASSERT_TRUE(buffer.CopyScreen(&screen, 50, 40, 32, 32)) << buffer.LastError();
        for (size_t i = 0; i < colours.size(); ++i) {
          const int32_t x = static_cast<int32_t>(i % 4) * 8 + 3;
          const int32_t y = static_cast<int32_t>(i / 4) * 8 + 5;
          EXPECT_EQ(buffer.PixelAt(x, y), shown[i])
              << "cell " << i << " painted " << std::hex << colours[i];
        }
      }
    }
    XCloseDisplay(painter);
  }
}

// A display without shared memory (as a remote one looks): every grab goes
// through XGetImage and reads the same pixels.
TEST(X11WithoutSharedMemory, GrabsThroughGetImage) {
  PrivateXServer server("320x240x24", {"-extension", "MIT-SHM"});
  ASSERT_TRUE(server.Started()) << server.Error();
  std::unique_ptr<::Display, decltype(&XCloseDisplay)> connection(
      XOpenDisplay(server.Name().c_str()), &XCloseDisplay);
  ASSERT_TRUE(connection);
  TestWindow window(connection.get(), 10, 20, 30, 40);
  window.PaintTrueColor24(Gradient);
  std::string error;
  auto display = X11Display::Open(server.Name(), error);
  ASSERT_TRUE(display) << error;
  X11Screen screen(display);
  EXPECT_FALSE(screen.UsesSharedMemory());
  TBDBitmapData buffer;
  ASSERT_TRUE(buffer.CopyScreen(&screen, 10, 20, 30, 40)) << buffer.LastError();
  for (int32_t y = 0; y < 40; ++y) {
    for (int32_t x = 0; x < 30; ++x) {
      ASSERT_EQ(buffer.PixelAt(x, y), Gradient(x, y)) << "pixel " << x << "," << y;
    }
  }
}

TEST(X11NoDisplay, ClearErrorAndNoService) {
  std::string error;
  EXPECT_FALSE(X11Display::Open(":65000", error));
  EXPECT_EQ(error, "cannot open X display \":65000\"");

  const char* saved = std::getenv("DISPLAY");
  const std::string savedDisplay = saved ? saved : "";
  for (const char* value : {static_cast<const char*>(nullptr), ":65000"}) {
    if (value) {
      setenv("DISPLAY", value, 1);
    } else {
      unsetenv("DISPLAY");
    }
    error.clear();
    EXPECT_EQ(platform::CreateNativeScreen(error), nullptr);
    EXPECT_EQ(error.rfind("cannot open X display", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    error.clear();
    EXPECT_EQ(platform::CreateNativePointer(error), nullptr);
    EXPECT_EQ(error.rfind("cannot open X display", 0), 0u) << error;
  }
  if (saved) {
    setenv("DISPLAY", savedDisplay.c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
}

// The native services on the session's own display: they start, agree on the
// display, and a full grab works. Nothing is moved or clicked there, since
// other tests share that display.
TEST(X11Session, NativeServicesStartOnTheSessionDisplay) {
  const char* name = std::getenv("DISPLAY");
  ASSERT_TRUE(name != nullptr && *name != '\0') << "run inside scripts/xsession.sh";
  std::string error;
  auto screen = platform::CreateNativeScreen(error);
  ASSERT_TRUE(screen) << error;
  auto pointer = platform::CreateNativePointer(error);
  ASSERT_TRUE(pointer) << error;
  EXPECT_GT(screen->ScreenWidth(), 0);
  EXPECT_GT(screen->ScreenHeight(), 0);
  TBDBitmapData buffer;
  ASSERT_TRUE(buffer.CopyScreen(screen.get(), 0, 0, 0, 0)) << buffer.LastError();
  EXPECT_EQ(buffer.Width(), screen->ScreenWidth());
  EXPECT_EQ(buffer.Height(), screen->ScreenHeight());
  const TPoint at = pointer->GetCursorPos();
  EXPECT_TRUE(at.X >= 0 && at.Y >= 0 && at.X < screen->ScreenWidth() &&
              at.Y < screen->ScreenHeight());
}

}  // namespace
}  // namespace brellix
