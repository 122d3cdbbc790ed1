// The Win32 screen copy against windows of this test program painted with
// known pixels, under wine on the X test session.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestWindow.h"
#include "image/BitmapData.h"
#include "platform/Native.h"
#include "platform/win32/Win32Dpi.h"
#include "platform/win32/Win32Screen.h"

namespace brellix::platform {
namespace {

using test::PumpUntil;
using test::TestWindow;

// A pattern in which neighbouring pixels, rows and columns all differ, so a
// shift by one pixel, a swapped channel or an upside-down row shows.
uint32_t Pattern(int32_t x, int32_t y) {
  const uint32_t red = static_cast<uint32_t>(x * 37 + y * 11 + 1) & 0xff;
  const uint32_t green = static_cast<uint32_t>(y * 53 + 17) & 0xff;
  const uint32_t blue = static_cast<uint32_t>((x * 5) ^ (y * 3) ^ 0xa5) & 0xff;
  return red << 16 | green << 8 | blue;
}

constexpr int32_t kWindowWidth = 61;  // odd: rows carry fill bytes
constexpr int32_t kWindowHeight = 37;
constexpr int32_t kLeft = 120;  // the first window's place, clear of the others
constexpr int32_t kTop = 80;

int32_t LineBytesFor(int32_t width) {
  return (width * 24 + 31) / 32 * 4;
}

struct Grab {
  int32_t left, top, width, height;
};

// Pixels read from the screen, counted from the grab's top-left.
uint32_t PixelOf(const std::vector<uint8_t>& bits, const Grab& grab, int32_t x, int32_t y) {
  const size_t at = static_cast<size_t>(grab.height - 1 - y) * LineBytesFor(grab.width) + 3 * x;
  return uint32_t{bits[at + 2]} << 16 | uint32_t{bits[at + 1]} << 8 | bits[at];
}

// What the screen must show at a screen point: the pattern inside one of the
// windows, black beyond the screen, anything elsewhere.
class ScreenModel {
 public:
  ScreenModel(int32_t screenWidth, int32_t screenHeight)
      : m_screenWidth(screenWidth), m_screenHeight(screenHeight) {}
  void AddWindow(const RECT& rect) { m_windows.push_back(rect); }

  std::optional<uint32_t> Expected(int64_t x, int64_t y) const {
    if (x < 0 || y < 0 || x >= m_screenWidth || y >= m_screenHeight) return 0u;
    for (const RECT& w : m_windows) {
      if (x >= w.left && x < w.right && y >= w.top && y < w.bottom) {
        return Pattern(static_cast<int32_t>(x - w.left), static_cast<int32_t>(y - w.top));
      }
    }
    return std::nullopt;
  }

  // The first pixel that differs from the model, as text; empty when none.
  std::string FirstMismatch(const std::vector<uint8_t>& bits, const Grab& grab) const {
    for (int32_t y = 0; y < grab.height; ++y) {
      for (int32_t x = 0; x < grab.width; ++x) {
        const auto want = Expected(int64_t{grab.left} + x, int64_t{grab.top} + y);
        const uint32_t got = PixelOf(bits, grab, x, y);
        if (want && *want != got) {
          char text[96];
          snprintf(text, sizeof text, "at (%d,%d) of the grab: 0x%06x, expected 0x%06x", x, y, got,
                   *want);
          return text;
        }
      }
    }
    return {};
  }

 private:
  int32_t m_screenWidth;
  int32_t m_screenHeight;
  std::vector<RECT> m_windows;
};

class Win32ScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    s_screen = CreateNativeScreen(error).release();
    ASSERT_NE(s_screen, nullptr) << error;
    const int32_t w = s_screen->ScreenWidth();
    const int32_t h = s_screen->ScreenHeight();
    // One window near the top-left corner, one at the very top-left and one
    // filling the bottom-right corner, so grabs can reach past every edge.
    s_windows = new std::vector<std::unique_ptr<TestWindow>>();
    for (const POINT at :
         {POINT{kLeft, kTop}, POINT{0, 0}, POINT{w - kWindowWidth, h - kWindowHeight}}) {
      s_windows->push_back(
          std::make_unique<TestWindow>(at.x, at.y, kWindowWidth, kWindowHeight, Pattern));
    }
  }
  static void TearDownTestSuite() {
    delete s_windows;
    s_windows = nullptr;
    delete s_screen;
    s_screen = nullptr;
  }

  static ScreenModel Model() {
    ScreenModel model(s_screen->ScreenWidth(), s_screen->ScreenHeight());
    for (const auto& window : *s_windows) model.AddWindow(window->ScreenRect());
    return model;
  }

  // Grabs until the screen shows what the model says (wine and the X server
  // show a new window a little later); answers the last mismatch, if any.
  static std::string GrabAndCompare(const Grab& grab) {
    const ScreenModel model = Model();
    std::vector<uint8_t> bits(static_cast<size_t>(LineBytesFor(grab.width)) * grab.height, 0x5a);
    std::string mismatch = "no grab succeeded";
    PumpUntil([&] {
      if (s_screen->Capture(grab.left, grab.top, grab.width, grab.height, bits.data(),
                            LineBytesFor(grab.width)) != CaptureResult::Ok) {
        return false;
      }
      mismatch = model.FirstMismatch(bits, grab);
      return mismatch.empty();
    });
    return mismatch;
  }

  static IScreenCapture* s_screen;
  static std::vector<std::unique_ptr<TestWindow>>* s_windows;
};

IScreenCapture* Win32ScreenTest::s_screen = nullptr;
std::vector<std::unique_ptr<TestWindow>>* Win32ScreenTest::s_windows = nullptr;

TEST_F(Win32ScreenTest, SizeIsThePrimaryScreensAndDpiAwarenessHolds) {
  EXPECT_EQ(s_screen->ScreenWidth(), ::GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(s_screen->ScreenHeight(), ::GetSystemMetrics(SM_CYSCREEN));
  EXPECT_GT(s_screen->ScreenWidth(), 2 * kWindowWidth);
  EXPECT_GT(s_screen->ScreenHeight(), 2 * kWindowHeight);
  // Made aware once already; asking again finds it set and still succeeds.
  EXPECT_TRUE(MakeProcessDpiAware());
}

TEST_F(Win32ScreenTest, WindowsArePlacedWhereAsked) {
  const int32_t w = s_screen->ScreenWidth();
  const int32_t h = s_screen->ScreenHeight();
  const RECT expected[] = {{kLeft, kTop, kLeft + kWindowWidth, kTop + kWindowHeight},
                           {0, 0, kWindowWidth, kWindowHeight},
                           {w - kWindowWidth, h - kWindowHeight, w, h}};
  for (size_t i = 0; i < std::size(expected); ++i) {
    const RECT got = (*s_windows)[i]->ScreenRect();
    EXPECT_TRUE(EqualRect(&got, &expected[i])) << "window " << i << " at " << got.left << ","
                                               << got.top << "-" << got.right << "," << got.bottom;
  }
}

TEST_F(Win32ScreenTest, GrabsShowThePaintedPixelsAndBlackBeyondTheScreen) {
  const int32_t w = s_screen->ScreenWidth();
  const int32_t h = s_screen->ScreenHeight();
  const struct {
    const char* name;
    Grab grab;
  } cases[] = {
      {"the whole window", {kLeft, kTop, kWindowWidth, kWindowHeight}},
      {"a part inside the window, odd width", {kLeft + 5, kTop + 7, 21, 11}},
      {"a part of four pixels' width (no fill bytes)", {kLeft + 10, kTop + 1, 4, 9}},
      {"one pixel", {kLeft + 7, kTop + 5, 1, 1}},
      {"past the right and bottom edges", {w - kWindowWidth, h - kWindowHeight, 90, 50}},
      {"reaching past the right edge only", {w - 20, h - kWindowHeight + 4, 33, 9}},
      {"past the left and top edges", {-9, -6, 30, 20}},
      {"wholly beyond the bottom-right corner", {w + 3, h + 3, 7, 5}},
      {"far beyond, where sums overflow 32 bits", {INT_MAX - 3, INT_MAX - 2, 9, 6}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GrabAndCompare(c.grab), "") << c.name;
  }
}

TEST_F(Win32ScreenTest, PixelBufferCopiesTheScreenThroughTheService) {
  const int32_t w = s_screen->ScreenWidth();
  ASSERT_EQ(GrabAndCompare({kLeft, kTop, kWindowWidth, kWindowHeight}), "");
  TBDBitmapData buffer;
  // Reaches 9 pixels past the right edge: those stay black.
  ASSERT_TRUE(buffer.CopyScreen(s_screen, w - kWindowWidth, 0, kWindowWidth + 9, 4))
      << buffer.LastError();
  EXPECT_EQ(buffer.Width(), kWindowWidth + 9);
  for (int32_t x = kWindowWidth; x < kWindowWidth + 9; ++x) EXPECT_EQ(buffer.PixelAt(x, 2), 0u);

  ASSERT_TRUE(buffer.CopyScreen(s_screen, kLeft, kTop, kWindowWidth, kWindowHeight))
      << buffer.LastError();
  EXPECT_EQ(buffer.PadBytes(), 1);
  for (const POINT p : {POINT{0, 0}, POINT{60, 0}, POINT{0, 36}, POINT{60, 36}, POINT{29, 17}}) {
    EXPECT_EQ(buffer.PixelAt(p.x, p.y), Pattern(p.x, p.y)) << p.x << "," << p.y;
  }
}

TEST_F(Win32ScreenTest, BadRequestsFailWithoutTouchingTheBuffer) {
  std::vector<uint8_t> bits(64, 0x5a);
  const struct {
    const char* name;
    int32_t width, height, lineBytes;
    uint8_t* bits;
    CaptureResult result;
  } cases[] = {
      {"no width", 0, 2, 4, bits.data(), CaptureResult::CaptureFailed},
      {"negative height", 1, -2, 4, bits.data(), CaptureResult::CaptureFailed},
      {"no memory", 1, 1, 4, nullptr, CaptureResult::CaptureFailed},
      {"rows shorter than the system's", 5, 2, 15, bits.data(), CaptureResult::ExtractFailed},
      {"rows longer than the system's", 4, 2, 16, bits.data(), CaptureResult::ExtractFailed},
      {"a side beyond any screen", 1 << 20, 1, 3 << 20, bits.data(), CaptureResult::CaptureFailed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(s_screen->Capture(0, 0, c.width, c.height, c.bits, c.lineBytes), c.result) << c.name;
    EXPECT_EQ(bits, std::vector<uint8_t>(64, 0x5a)) << c.name;
  }
}

// A kept grab is the pixels Capture gives, kept 32 bits a pixel, top row
// first, until the next grab of any kind; rectangles off the screen are
// left to Capture.
TEST_F(Win32ScreenTest, KeptGrabsHoldTheGrabsPixelsUntilTheNextGrab) {
  const int32_t w = s_screen->ScreenWidth();
  const int32_t h = s_screen->ScreenHeight();
  const Grab window{kLeft, kTop, kWindowWidth, kWindowHeight};
  for (const Grab& grab : {window, Grab{kLeft - 3, kTop - 2, 70, 41}, Grab{0, 0, w, h}}) {
    SCOPED_TRACE(testing::Message()
                 << grab.left << "," << grab.top << " " << grab.width << "x" << grab.height);
    ASSERT_EQ(GrabAndCompare(grab), "");
    const int32_t lineBytes = LineBytesFor(grab.width);
    std::vector<uint8_t> captured(static_cast<size_t>(lineBytes) * grab.height, 0);
    ASSERT_EQ(
        s_screen->Capture(grab.left, grab.top, grab.width, grab.height, captured.data(), lineBytes),
        CaptureResult::Ok);
    const uint64_t kept = s_screen->GrabRows(grab.left, grab.top, grab.width, grab.height);
    ASSERT_NE(kept, 0u);
    std::vector<uint8_t> converted(captured.size(), 0x5a);
    ASSERT_TRUE(s_screen->ConvertGrabbedRows(kept, 0, grab.height - 1, 0, grab.width,
                                             converted.data(), lineBytes));
    int differing = 0;
    for (int32_t y = 0; y < grab.height; ++y) {
      const uint8_t* row = s_screen->GrabbedRow32(kept, y);
      ASSERT_NE(row, nullptr);
      for (int32_t x = 0; x < grab.width; ++x) {
        const uint32_t pixel = PixelOf(captured, grab, x, y);
        differing += PixelOf(converted, grab, x, y) != pixel;
        differing +=
            (uint32_t{row[4 * x + 2]} << 16 | uint32_t{row[4 * x + 1]} << 8 | row[4 * x]) != pixel;
      }
    }
    EXPECT_EQ(differing, 0);
    ASSERT_EQ(s_screen->Capture(0, 0, 4, 1, captured.data(), LineBytesFor(4)), CaptureResult::Ok);
    EXPECT_EQ(s_screen->GrabbedRow32(kept, 0), nullptr) << "another grab ends the kept one";
    EXPECT_FALSE(s_screen->ConvertGrabbedRows(kept, 0, 0, 0, 1, converted.data(), lineBytes));
  }
  EXPECT_EQ(s_screen->GrabRows(w - 10, 0, 11, 10), 0u) << "past the right edge";
  EXPECT_EQ(s_screen->GrabRows(-1, 0, 10, 10), 0u);
}

// Damage answers come from DXGI desktop duplication. Under wine
// DuplicateOutput is not implemented: the screen says why and every question
// answers "changed", so that every tick grabs. Where duplication works, a
// window that appears is a change where it lies.
TEST_F(Win32ScreenTest, DamageAnswersComeFromDesktopDuplicationOrAreAllChanges) {
  Win32Screen screen;
  const uint64_t stamp = screen.DamageStamp();
  if (stamp == 0) {
    std::printf("no desktop duplication: %s\n", screen.DamageRefusal().c_str());
    EXPECT_FALSE(screen.DamageRefusal().empty());
    EXPECT_FALSE(screen.UnchangedSince(1, 0, 0, 10, 10));
    EXPECT_EQ(screen.DamageStamp(), 0u) << "a refusal is final";
    return;
  }
  const int32_t x = kLeft + 2 * kWindowWidth;
  const TestWindow appears(x, kTop, kWindowWidth, kWindowHeight, Pattern);
  PumpUntil([&] { return !screen.UnchangedSince(stamp, x, kTop, 4, 4); });
  EXPECT_FALSE(screen.UnchangedSince(stamp, x, kTop, 4, 4));
  const uint64_t later = screen.DamageStamp();
  EXPECT_TRUE(screen.UnchangedSince(later, kLeft + 5, kTop + 5, 4, 4)) << "a still window";
}

}  // namespace
}  // namespace brellix::platform
