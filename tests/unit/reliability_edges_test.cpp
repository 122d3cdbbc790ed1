// Bad input at the click engine's edges, each with a clear outcome: picture
// text that is not a readable picture, and search scopes outside the screen
// or inverted, through the finder and through the controller's click tick.

#include <gtest/gtest.h>

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ClickForm.h"
#include "engine/uBaseCtrl.h"
#include "engine/uFunction.h"
#include "image/BitmapData.h"
#include "image/Streams.h"
#include "platform/fake/FakePointer.h"
#include "platform/fake/FakeScreen.h"
#include "tests/support/BmpFixtures.h"

namespace brellix {
namespace {

using Lines = std::vector<std::string>;

constexpr int32_t kScreenW = 200;
constexpr int32_t kScreenH = 100;
constexpr uint32_t kBackground = 0x808080;

// A 4 x 3 picture of distinct values that appear nowhere else on the screen.
std::vector<uint32_t> Pixels(uint32_t base = 0x102030) {
  std::vector<uint32_t> pixels;
  for (uint32_t i = 0; i < 12; ++i) pixels.push_back(base + 0x030507u * i);
  return pixels;
}

std::string TextOf(const std::vector<uint8_t>& bytes) {
  TMemoryStream stream(bytes);
  return StreamToBase64(stream);
}

void Paint(platform::FakeScreen& screen, int32_t left, int32_t top,
           const std::vector<uint32_t>& pixels) {
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 4; ++x) screen.SetPixel(left + x, top + y, pixels[y * 4 + x]);
  }
}

class QuietForm : public IClickForm {
 public:
  void SetCaption(const QString&) override {}
  void btnStopClick(QObject*) override {}
};

// A controller on a fake screen, clicking the picture, with nothing pumped.
struct Desk {
  Desk() {
    ctrl.SetPump([] {});
    ctrl.PositionKind = 3;
    pointer.PlaceCursor(1, 1);
  }
  void BeginClicking() {
    ctrl.Start(&form);
    ctrl.WaitTimer();
    ASSERT_TRUE(ctrl.Running());
  }

  platform::FakeScreen screen{kScreenW, kScreenH, kBackground};
  platform::FakePointer pointer;
  TBaseCtrl ctrl{screen, pointer};
  QuietForm form;
};

Lines ClickAt(TPoint p) {
  const std::string at = std::to_string(p.X) + "," + std::to_string(p.Y);
  return {"move " + at, "LEFTDOWN " + at, "LEFTUP " + at};
}

TEST(BadPictureText, NoPictureNoClickAndTheRunGoesOn) {
  const std::vector<uint8_t> bmp = test::BmpOf(4, 3, Pixels());
  const std::string good = TextOf(bmp);
  std::string lineBroken = good;  // as a MIME coder writes it: lines of 76
  for (size_t at = 76; at < lineBroken.size(); at += 78) lineBroken.insert(at, "\r\n");
  std::string urlSafe = good;  // '-' and '_' stand for '+' and '/' there
  urlSafe[60] = '-';
  urlSafe[61] = '_';
  std::string equalsInside = good;
  equalsInside[8] = '=';
  test::BmpHeader large;
  large.width = 4000;
  large.height = 3000;
  test::BmpHeader wide32;
  wide32.width = 4;
  wide32.height = 3;
  wide32.bitCount = 32;

  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"plain words", "this is not a picture"},
      {"broken into lines", lineBroken},
      {"the URL-safe alphabet", urlSafe},
      {"an '=' inside", equalsInside},
      {"cut to a length that is not a multiple of four", good.substr(0, good.size() - 3)},
      {"cut at a group boundary", good.substr(0, 40)},
      {"a trailing line break", good + "\n"},
      {"surrounding blanks", " " + good + " "},
      {"characters outside ASCII", "\xe5\x9b\xbe\xe7\x89\x87"},
      {"a million 'A's (zero bytes)", std::string(1 << 20, 'A')},
      {"a header claiming 4000 x 3000 without pixels", TextOf(test::BmpBytes(large, {}))},
      {"a 32-bit picture", TextOf(test::BmpBytes(wide32, std::vector<uint8_t>(48, 7)))},
      {"a picture without pixels", TextOf(test::BmpOf(0, 0, {}))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Desk desk;
    Paint(desk.screen, 50, 40, Pixels());
    desk.ctrl.PictureText = c.text;
    desk.BeginClicking();
    for (int tick = 0; tick < 3; ++tick) desk.ctrl.ClickTimer();
    EXPECT_EQ(desk.ctrl.GetPictureData(), nullptr);
    EXPECT_TRUE(desk.pointer.Events().empty());
    EXPECT_EQ(desk.ctrl.Count(), 0);
    EXPECT_TRUE(desk.ctrl.Running());

    // A readable picture given afterwards is clicked on the next tick.
    desk.ctrl.SetPictureText(good);
    desk.ctrl.ClickTimer();
    EXPECT_EQ(desk.pointer.Events(), ClickAt({52, 41}));
  }
}

// The finder grabs the scope by the screen copy's rule: a left or top edge
// outside the screen starts at 0, a width or height of 0 or less (an empty or
// inverted scope) reaches to the screen's right or bottom edge, and nothing
// else is clamped, so the grab may reach beyond the screen where it is black.
// The given Left and Top are added to the match all the same.
TEST(BadScope, OutsideOrInvertedScopesFollowTheScreenCopyRule) {
  const struct {
    const char* what;
    int32_t paintX, paintY;
    int32_t left, top, right, bottom;
    TPoint expected;
    bool black = false;  // the picture is all black
  } cases[] = {
      {"inverted across: from Left to the right edge", 160, 40, 150, 0, 20, 100, {162, 41}},
      {"inverted across: nothing left of Left", 30, 40, 150, 0, 20, 100, kNotFound},
      {"inverted down: from Top to the bottom edge", 50, 85, 0, 80, 200, 10, {52, 86}},
      {"inverted both ways", 170, 90, 160, 70, 10, 5, {172, 91}},
      {"empty: from Left to the right edge", 190, 10, 120, 0, 120, 100, {192, 11}},
      {"right of the screen: grabbed from 0, Left added", 10, 40, 250, 0, 300, 100, {262, 41}},
      {"below the screen: grabbed from 0, Top added", 10, 5, 0, 150, 200, 190, {12, 156}},
      {"above the screen: grabbed from 0, Top added", 10, 5, 0, -20, 200, 60, {12, -14}},
      {"far outside both ways: grabbed at (0, 0), Left and Top added",
       3,
       4,
       -1000000,
       -1000000,
       -999990,
       -999990,
       {-999995, -999995}},
      {"far outside both ways, picture beyond the grab", 30, 40, -1000000, -1000000, -999990,
       -999990, kNotFound},
      {"past the right edge, picture on the screen", 190, 40, 180, 0, 260, 100, {192, 41}},
      {"past the right edge, picture only half on it", 198, 40, 180, 0, 260, 100, kNotFound},
      {"past the right edge, a black picture matches the black beyond it",
       -10,
       -10,
       180,
       0,
       260,
       100,
       {202, 1},
       true},
      {"past the bottom edge, a black picture matches the black beyond it",
       -10,
       -10,
       0,
       90,
       200,
       120,
       {2, 101},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint32_t> pixels = c.black ? std::vector<uint32_t>(12, 0) : Pixels();
    TBDBitmapData picture;
    ASSERT_TRUE(test::LoadPicture(picture, 4, 3, pixels));
    for (int32_t similar : {100, 95}) {
      SCOPED_TRACE("Similar " + std::to_string(similar));
      platform::FakeScreen screen(kScreenW, kScreenH, kBackground);
      Paint(screen, c.paintX, c.paintY, pixels);
      TPoint point{7, 7};
      FindPicturePoint(screen, &picture, c.left, c.top, c.right, c.bottom, similar, point);
      EXPECT_EQ(point, c.expected);

      // The controller clicks exactly there, or not at all.
      Desk desk;
      Paint(desk.screen, c.paintX, c.paintY, pixels);
      desk.ctrl.PictureText = TextOf(test::BmpOf(4, 3, pixels));
      desk.ctrl.PictureSimilar = similar;
      desk.ctrl.PartScreen = true;
      desk.ctrl.ScopeLeft = c.left;
      desk.ctrl.ScopeTop = c.top;
      desk.ctrl.ScopeRight = c.right;
      desk.ctrl.ScopeBottom = c.bottom;
      desk.BeginClicking();
      desk.ctrl.ClickTimer();
      EXPECT_EQ(desk.pointer.Events(), c.expected == kNotFound ? Lines{} : ClickAt(c.expected));
      EXPECT_EQ(desk.ctrl.Count(), c.expected == kNotFound ? 0 : 1);
    }
  }
}

}  // namespace
}  // namespace brellix
