// The fast searches on real screen grabs: a window painted with gradients,
// boxes and text next to the session's own desktop (openbox, the tray), grabbed
// through the native X11 screen. Pictures cut from the grab, whole or with a
// pixel altered, at the edges or inside, are searched in crops of the grab at
// many tolerances and compared with the plain reference scan; the click
// tick's finder on the whole screen finds a cut picture at its place.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/uFunction.h"
#include "image/BitmapData.h"
#include "platform/Native.h"
#include "platform/Point.h"
#include "tests/support/BmpFixtures.h"
#include "tests/support/ReferenceScan.h"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace brellix {
namespace {

constexpr int kLeft = 1380;
constexpr int kTop = 640;
constexpr int kWidth = 420;
constexpr int kHeight = 300;

// An override-redirect window near the bottom right of the screen, painted
// with content a desktop has: gradients, flat boxes, text.
class PaintedWindow {
 public:
  PaintedWindow() {
    m_display = XOpenDisplay(nullptr);
    if (m_display == nullptr) return;
    const int screen = DefaultScreen(m_display);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0xf0f0f0;
    m_window = XCreateWindow(m_display, RootWindow(m_display, screen), kLeft, kTop, kWidth, kHeight,
                             0, CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(m_display, m_window);
    XSync(m_display, False);
  }
  ~PaintedWindow() {
    if (m_display == nullptr) return;
    XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
  }
  bool Open() const { return m_display != nullptr; }

  void Paint() {
    GC gc = XCreateGC(m_display, m_window, 0, nullptr);
    for (int y = 0; y < 100; ++y) {
      XSetForeground(m_display, gc, static_cast<unsigned long>(0x204060 + y * 0x010201));
      XDrawLine(m_display, m_window, gc, 0, y, kWidth - 1, y);
    }
    for (int x = 0; x < kWidth; x += 2) {
      XSetForeground(m_display, gc, static_cast<unsigned long>((x * 0x000301) & 0xffffff));
      XDrawLine(m_display, m_window, gc, x, 100, x, 140);
    }
    const unsigned long boxes[] = {0xc00000, 0x00a000, 0x0000c0, 0xfefefe, 0x808080, 0x101010};
    for (int i = 0; i < 6; ++i) {
      XSetForeground(m_display, gc, boxes[i]);
      XFillRectangle(m_display, m_window, gc, 10 + i * 66, 150, 50, 40);
    }
    XSetForeground(m_display, gc, 0x000000);
    const std::string lines[] = {"Brellix clicks on a picture", "0123456789 ABCDEF abcdef",
                                 "-rwxr-xr-x 1 root root 14328 ls"};
    for (int i = 0; i < 3; ++i) {
      XDrawString(m_display, m_window, gc, 12, 220 + 22 * i, lines[i].c_str(),
                  static_cast<int>(lines[i].size()));
    }
    XFreeGC(m_display, gc);
    XSync(m_display, False);
  }

 private:
  Display* m_display = nullptr;
  Window m_window = 0;
};

struct Grab {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;  // top row first
  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Grab Crop(const Grab& from, int32_t left, int32_t top, int32_t width, int32_t height) {
  Grab g{width, height, {}};
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) g.pixels.push_back(from.At(left + x, top + y));
  }
  return g;
}

Grab ToGrab(const TBDBitmapData& data) {
  return {data.Width(), data.Height(), test::PixelsOf(data)};
}

std::string Text(TPoint p) {
  return std::to_string(p.X) + "," + std::to_string(p.Y);
}

TEST(SearchOnRealGrab, CutPicturesAgreeWithTheReferenceAndTheTickFindsThem) {
  PaintedWindow window;
  ASSERT_TRUE(window.Open()) << "no X display";
  std::string error;
  std::unique_ptr<platform::IScreenCapture> screen = platform::CreateNativeScreen(error);
  ASSERT_NE(screen, nullptr) << error;
  ASSERT_GE(screen->ScreenWidth(), kLeft + kWidth);
  ASSERT_GE(screen->ScreenHeight(), kTop + kHeight);

  // Paint until the grab shows the window (the server maps it asynchronously).
  TBDBitmapData shot;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  do {
    window.Paint();
    ASSERT_TRUE(shot.CopyScreen(screen.get(), 0, 0, 0, 0));
    if (shot.PixelAt(kLeft + 10 + 2 * 66 + 5, kTop + 160) == 0x0000c0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  ASSERT_EQ(shot.PixelAt(kLeft + 10 + 2 * 66 + 5, kTop + 160), 0x0000c0u) << "window not shown";
  const Grab whole = ToGrab(shot);

  // Crops: around the window with the desktop beside it, and the bottom
  // right corner of the screen with the tray.
  struct Region {
    const char* name;
    int32_t left, top, width, height;
  };
  const Region regions[] = {
      {"window", kLeft - 40, kTop - 30, kWidth + 80, kHeight + 60},
      {"bottom right corner", whole.width - 300, whole.height - 120, 300, 120},
  };
  for (const Region& region : regions) {
    const Grab crop = Crop(whole, region.left, region.top, region.width, region.height);
    TBDBitmapData buffer;
    ASSERT_TRUE(test::LoadPicture(buffer, crop.width, crop.height, crop.pixels));
    struct Cut {
      int32_t x, y, width, height;
    };
    const Cut cuts[] = {
        {region.width / 2, region.height / 2, 32, 32},
        {region.width - 24, region.height - 20, 24, 20},  // touching both edges
        {0, 0, 17, 9},
        {region.width - 70, 10, 70, 12},
        {5, region.height - 3, 41, 3},
        {region.width / 3, region.height / 4, 1, 1},
    };
    for (const Cut& cut : cuts) {
      for (const bool altered : {false, true}) {
        Grab picture = Crop(crop, cut.x, cut.y, cut.width, cut.height);
        if (altered) picture.pixels[picture.pixels.size() / 2] ^= 0x1f0000;
        TBDBitmapData pic;
        ASSERT_TRUE(test::LoadPicture(pic, picture.width, picture.height, picture.pixels));
        const std::string where = std::string(region.name) + " cut " + std::to_string(cut.x) + "," +
                                  std::to_string(cut.y) + " " + std::to_string(cut.width) + "x" +
                                  std::to_string(cut.height) + (altered ? " altered" : "");
        TPoint got;
        buffer.FindImage(pic, got.X, got.Y);
        ASSERT_EQ(Text(got), Text(reference::FindImage(buffer, pic))) << where;
        for (const int32_t level : {-1, 0, 2, 12, 25, 38, 63, 127}) {
          const TBDTolerance tolerance{level, level, level};
          buffer.FindImageTolerant(pic, tolerance, got.X, got.Y);
          ASSERT_EQ(Text(got), Text(reference::FindImage(buffer, pic, &tolerance)))
              << where << " tolerance " << level;
        }
      }
    }
  }

  // The click tick's finder on the whole screen: the corner of the red box is
  // nowhere else, even within a tolerance, so the first match is where it
  // was cut.
  Grab strip = Crop(whole, kLeft + 30, kTop + 170, 32, 32);
  TBDBitmapData picture;
  ASSERT_TRUE(test::LoadPicture(picture, strip.width, strip.height, strip.pixels));
  for (const int32_t similar : {100, 95, 90}) {
    TPoint point;
    FindPicturePoint(*screen, &picture, 0, 0, screen->ScreenWidth(), screen->ScreenHeight(),
                     similar, point);
    EXPECT_EQ(Text(point), Text({kLeft + 30 + 16, kTop + 170 + 16})) << "similar " << similar;
  }
}

}  // namespace
}  // namespace brellix
