// The grab and the clicks on KDE Plasma at the session's output scale and
// layout (scripts/stages/70-kde.sh runs this test in a table of headless
// KWin sessions): screen pixels are the primary output's device pixels, a
// grab equals KWin's own screenshot of that output, and a click aimed at a
// device pixel of the test window reaches the window's logical point there.
// BRELLIX_KDE_SIZE and BRELLIX_KDE_SCALE describe the session's outputs
// (scripts/kdesession.sh); with BRELLIX_KDE_PRIMARY_AT="X,Y" the test first
// moves KWin's primary output there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/uMouseClick.h"
#include "platform/Native.h"
#include "platform/NativeDesktop.h"
#include "tests/gnome/DesktopChecks.h"
#include "tests/kde/KdeOutputLayout.h"

namespace brellix {
namespace {

using test::Picture;

struct Session {
  int LogicalWidth = 1920, LogicalHeight = 1080;
  double Scale = 1;
  int Outputs = 1;
  int PrimaryX = 0, PrimaryY = 0;  // logical
};

Session ReadSession() {
  Session session;
  if (const char* outputs = std::getenv("BRELLIX_KDE_OUTPUTS"))
    session.Outputs = std::atoi(outputs);
  if (const char* at = std::getenv("BRELLIX_KDE_PRIMARY_AT")) {
    std::sscanf(at, "%d,%d", &session.PrimaryX, &session.PrimaryY);
  }
  if (const char* size = std::getenv("BRELLIX_KDE_SIZE")) {
    std::sscanf(size, "%dx%d", &session.LogicalWidth, &session.LogicalHeight);
  }
  if (const char* scale = std::getenv("BRELLIX_KDE_SCALE")) session.Scale = std::atof(scale);
  return session;
}

// The bounding box of the pixels that are not black: the test window on
// KWin's bare black desktop.
struct Box {
  int X = 0, Y = 0, Width = 0, Height = 0;
  bool operator==(const Box&) const = default;
};
Box LitBox(const Picture& picture) {
  int x0 = picture.Width, y0 = picture.Height, x1 = -1, y1 = -1;
  for (int y = 0; y < picture.Height; ++y) {
    for (int x = 0; x < picture.Width; ++x) {
      if (picture.At(x, y) == 0) continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  }
  return x1 < 0 ? Box{} : Box{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

Box ScreenBox(platform::IScreenCapture& screen) {
  return LitBox(test::GrabPicture(screen, 0, 0, screen.ScreenWidth(), screen.ScreenHeight()));
}

class KdeScale : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    if (const char* at = std::getenv("BRELLIX_KDE_PRIMARY_AT"); at != nullptr && *at != '\0') {
      int x = 0, y = 0;
      if (std::sscanf(at, "%d,%d", &x, &y) != 2 || !test::MoveFirstOutput(x, y, error)) {
        s_error = "the primary output could not be moved: " + error;
        return;
      }
    }
    s_screen = platform::CreateNativeScreen(error).release();
    if (s_screen != nullptr) s_pointer = platform::CreateNativePointer(error).release();
    s_error = error;
  }
  static void TearDownTestSuite() {
    delete s_pointer;
    delete s_screen;
  }

  // Shows the test window on the primary output (KWin places a new window
  // on the output under the pointer) and finds where its device pixels
  // steadily lie.
  void SetUp() override {
    ASSERT_EQ(platform::ChooseDesktop().Kind, platform::DesktopKind::KWin) << s_error;
    ASSERT_NE(s_screen, nullptr) << s_error;
    ASSERT_NE(s_pointer, nullptr) << s_error;
    const Session session = ReadSession();
    ASSERT_EQ(s_screen->ScreenWidth(), std::lround(session.LogicalWidth * session.Scale));
    ASSERT_EQ(s_screen->ScreenHeight(), std::lround(session.LogicalHeight * session.Scale));
    s_pointer->SetCursorPos(s_screen->ScreenWidth() / 2, s_screen->ScreenHeight() / 2);
    m_target = std::make_unique<test::DesktopTarget>("brellix.kde.scale", test::kTargetWidth,
                                                     test::kTargetHeight);
    ASSERT_TRUE(m_target->Ready()) << m_target->Error();
    Box last;
    for (int i = 0; i < 100; ++i) {
      const Box box = ScreenBox(*s_screen);
      if (box.Width > 0 && box == last) break;
      last = box;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    m_window = last;
    ASSERT_GT(m_window.Width, 0) << "the window does not show on the primary output";
    // The window's logical size in the output's device pixels.
    EXPECT_NEAR(m_window.Width, test::kTargetWidth * session.Scale, 1);
    EXPECT_NEAR(m_window.Height, test::kTargetHeight * session.Scale, 1);
    m_scale = session.Scale;
  }
  void TearDown() override {
    // Off the window before it goes: at scale 1.5 KWin gave no clicks to a
    // window that came under a pointer left resting where the last one was.
    if (s_screen != nullptr) s_pointer->SetCursorPos(s_screen->ScreenWidth() / 2, 8);
    m_target.reset();
    for (int i = 0; i < 50 && s_screen != nullptr && ScreenBox(*s_screen).Width > 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  inline static platform::IScreenCapture* s_screen = nullptr;
  inline static platform::IPointer* s_pointer = nullptr;
  inline static std::string s_error;
  std::unique_ptr<test::DesktopTarget> m_target;
  Box m_window;
  double m_scale = 1;
};

TEST_F(KdeScale, GrabsEqualKWinsOwnScreenshotOfThePrimaryOutput) {
  // KWin's screenshot of the primary output's logical area, at the output's
  // resolution. KWin draws the pointer into its headless outputs and into
  // their screenshots: where there is another output the pointer waits there.
  const Session session = ReadSession();
  if (session.Outputs > 1) s_pointer->SetCursorPos(-40, 40);
  char path[] = "/tmp/brellix-kde-scale-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  const test::Outcome shot =
      test::RunProgram({BRELLIX_KDE_SCREENSHOT_PATH, path, std::to_string(session.PrimaryX),
                        std::to_string(session.PrimaryY), std::to_string(session.LogicalWidth),
                        std::to_string(session.LogicalHeight)});
  Picture reference;
  const bool read = test::ReadPpmFile(path, reference);
  unlink(path);
  ASSERT_EQ(shot.Status, 0) << shot.Err;
  ASSERT_TRUE(read);
  const int W = s_screen->ScreenWidth(), H = s_screen->ScreenHeight();
  ASSERT_EQ(reference.Width, W);
  ASSERT_EQ(reference.Height, H);
  struct Case {
    const char* name;
    int left, top, width, height;
  };
  const Box& w = m_window;
  const Case cases[] = {
      {"the whole output", 0, 0, W, H},
      {"the window", w.X, w.Y, w.Width, w.Height},
      {"inside the window at odd pixels", w.X + 13, w.Y + 7, 51, 41},
      {"over the top-left corner", -7, -5, 30, 20},
      {"over the bottom-right corner", W - 11, H - 6, 25, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture grab = test::GrabPicture(*s_screen, c.left, c.top, c.width, c.height);
    ASSERT_EQ(grab.Pixels.size(), static_cast<size_t>(c.width) * c.height);
    int wrong = 0;
    for (int y = 0; y < c.height && wrong < 5; ++y) {
      for (int x = 0; x < c.width && wrong < 5; ++x) {
        const int sx = c.left + x, sy = c.top + y;
        const bool onScreen = sx >= 0 && sy >= 0 && sx < W && sy < H;
        const uint32_t want = onScreen ? reference.At(sx, sy) : 0;
        if (grab.At(x, y) != want) {
          ++wrong;
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << grab.At(x, y)
                        << " instead of " << want;
        }
      }
    }
  }
}

TEST_F(KdeScale, ClicksReachTheWindowsLogicalPointUnderTheDevicePixel) {
  // The window's logical place on the output; each click aims at the device
  // pixel nearest to a logical point of the window.
  const double lx = std::round(m_window.X / m_scale), ly = std::round(m_window.Y / m_scale);
  const int points[][2] = {{36, 20}, {150, 90}, {4, 140}, {232, 2}};
  for (const auto& point : points) {
    const int px = static_cast<int>(std::lround((lx + point[0]) * m_scale));
    const int py = static_cast<int>(std::lround((ly + point[1]) * m_scale));
    SCOPED_TRACE("device pixel " + std::to_string(px) + "," + std::to_string(py));
    s_pointer->SetCursorPos(m_window.X + m_window.Width + 20, m_window.Y + m_window.Height + 20);
    ASSERT_TRUE(s_pointer->SetCursorPos(px, py));
    SendMouseAction(*s_pointer, 0, 0);
    const std::string at = " 1 " + std::to_string(point[0]) + " " + std::to_string(point[1]);
    EXPECT_EQ(m_target->LinesUntilQuiet(),
              (std::vector<std::string>{"press" + at, "release" + at}));
    // Apart from the next click, so that none make a double click.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
  }
}

}  // namespace
}  // namespace brellix
