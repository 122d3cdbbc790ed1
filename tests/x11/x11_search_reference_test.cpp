// The buffer's searches and the picture finder against the plain reference
// scan, on pictures cut from a real grab of an X screen showing a varied
// scene: repeated tiles (so a picture cut from a later tile is first found on
// an earlier one), a gradient with noise, and a flat area full of near misses.

// GoogleTest comes before Xlib, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/uFunction.h"
#include "image/BitmapData.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11Screen.h"
#include "tests/support/BmpFixtures.h"
#include "tests/support/ReferenceScan.h"
#include "tests/x11/x11_test_server.h"

namespace brellix {
namespace {

constexpr int kSceneX = 120;
constexpr int kSceneY = 90;
constexpr int kSceneWidth = 400;
constexpr int kSceneHeight = 300;

uint32_t Scene(int x, int y) {
  if (x < 160 && y < 96) {
    // A 16 x 16 tile repeated.
    const int tx = x % 16;
    const int ty = y % 16;
    return static_cast<uint32_t>((tx * 15) << 16 | (ty * 15) << 8 | ((tx * ty) & 0xff));
  }
  if (x >= 280 && y >= 200) {
    // Flat, with a few single pixels off by one.
    return (x * 7 + y * 13) % 97 == 0 ? 0x33669a : 0x336699;
  }
  const uint32_t noise =
      ((static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u)) & 0x070707u;
  return static_cast<uint32_t>((x * 255 / kSceneWidth) << 16 | (y * 255 / kSceneHeight) << 8 |
                               ((x + y) & 0xff)) ^
         noise;
}

TEST(X11SearchReference, SearchesAgreeWithTheReferenceOnARealScreenGrab) {
  test::PrivateXServer server("640x480x24");
  ASSERT_TRUE(server.Started()) << server.Error();
  std::unique_ptr<::Display, decltype(&XCloseDisplay)> connection(
      XOpenDisplay(server.Name().c_str()), &XCloseDisplay);
  ASSERT_TRUE(connection);
  test::TestWindow window(connection.get(), kSceneX, kSceneY, kSceneWidth, kSceneHeight);
  window.PaintTrueColor24(Scene);

  std::string error;
  auto display = platform::X11Display::Open(server.Name(), error);
  ASSERT_TRUE(display) << error;
  platform::X11Screen screen(display);
  TBDBitmapData grab;
  ASSERT_TRUE(grab.CopyScreen(&screen, 0, 0, 0, 0)) << grab.LastError();
  ASSERT_EQ(grab.Width(), 640);
  ASSERT_EQ(grab.Height(), 480);
  ASSERT_EQ(grab.PixelAt(kSceneX + 5, kSceneY + 100), Scene(5, 100)) << "the scene is on screen";

  const std::vector<TBDTolerance> tolerances = {{0, 0, 0},  {1, 1, 1},       {4, 4, 4},
                                                {10, 0, 3}, {255, 255, 255}, {-1, 5, 5}};
  std::mt19937 random(20240611);
  // The answer of a search and its position, taken in that order.
  TPoint found;
  auto hit = [&found](bool answer) { return answer == (found != kNotFound); };
  auto uniform = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int round = 0; round < 60; ++round) {
    const int w = uniform(1, 20);
    const int h = uniform(1, 20);
    const int left = uniform(0, 640 - w);
    const int top = uniform(0, 480 - h);
    // Mostly cut from the scene, some from anywhere; some changed a little.
    const int cutX = round % 4 == 0 ? left : kSceneX + uniform(0, kSceneWidth - w);
    const int cutY = round % 4 == 0 ? top : kSceneY + uniform(0, kSceneHeight - h);
    const int change = round % 3 == 2 ? uniform(1, 6) : 0;
    std::vector<uint32_t> pixels;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint32_t v = grab.PixelAt(cutX + x, cutY + y);
        if (change && (x + y) % 5 == 0) v ^= static_cast<uint32_t>(change);
        pixels.push_back(v);
      }
    }
    TBDBitmapData picture;
    ASSERT_TRUE(test::LoadPicture(picture, w, h, pixels));
    SCOPED_TRACE(::testing::Message() << "round " << round << ": " << w << "x" << h << " cut at "
                                      << cutX << "," << cutY << ", changed by " << change);

    EXPECT_TRUE(hit(grab.FindImage(picture, found.X, found.Y)));
    EXPECT_EQ(found, reference::FindImage(grab, picture));
    for (const TBDTolerance& t : tolerances) {
      SCOPED_TRACE(::testing::Message()
                   << "tolerance " << t.Red << "," << t.Green << "," << t.Blue);
      EXPECT_TRUE(hit(grab.FindImageTolerant(picture, t, found.X, found.Y)));
      EXPECT_EQ(found, reference::FindImage(grab, picture, &t));
    }

    // The finder over the live screen: the reference's match in the grab of
    // the same area, offset and centred.
    const int right = std::min(640, left + uniform(w, 300));
    const int bottom = std::min(480, top + uniform(h, 300));
    for (int32_t similar : {100, 98}) {
      TBDBitmapData area;
      ASSERT_TRUE(area.CopyScreen(&screen, left, top, right - left, bottom - top));
      const std::optional<TBDTolerance> t = ToleranceForSimilar(similar);
      const TPoint at = reference::FindImage(area, picture, t ? &*t : nullptr);
      const TPoint expected =
          at == kNotFound ? kNotFound : TPoint{left + at.X + w / 2, top + at.Y + h / 2};
      TPoint point;
      FindPicturePoint(screen, &picture, left, top, right, bottom, similar, point);
      EXPECT_EQ(point, expected) << "Similar " << similar;
    }

    // Colours: one from the picture, one from anywhere.
    for (uint32_t colour :
         {pixels[pixels.size() / 2], static_cast<uint32_t>(uniform(0, 0xffffff))}) {
      EXPECT_TRUE(hit(grab.FindColor(colour, found.X, found.Y)));
      EXPECT_EQ(found, reference::FindColor(grab, colour));
      for (const TBDTolerance& t : tolerances) {
        EXPECT_TRUE(hit(grab.FindColorTolerant(colour, t, found.X, found.Y)));
        EXPECT_EQ(found, reference::FindColor(grab, colour, &t));
      }
    }
  }
}

}  // namespace
}  // namespace brellix
