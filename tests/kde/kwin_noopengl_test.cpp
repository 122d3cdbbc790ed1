// KWin without OpenGL: KWin 6 on a machine without a DRM render node draws
// with QPainter and then offers no screenshots and no screen cast. The
// chooser still takes KWin's services; the screen says what is missing, both
// of them; the fake input
// still reaches a program trusted through its entry (X-KDE-Wayland-Interfaces)
// and no other. scripts/stages/70-kde.sh runs this only in such a session,
// with this program trusted as installed programs are.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/Native.h"
#include "platform/NativeDesktop.h"
#include "platform/kde/KWinPointer.h"
#include "tests/gnome/gnome_session.h"

namespace brellix {
namespace {

TEST(KWinWithoutOpenGL, TheScreenSaysKWinOffersNeitherScreenshotsNorCast) {
  ASSERT_EQ(platform::ChooseDesktop().Kind, platform::DesktopKind::KWin);
  std::string error;
  EXPECT_EQ(platform::CreateNativeScreen(error), nullptr);
  EXPECT_NE(error.find("KWin offers no screenshots"), std::string::npos) << error;
  EXPECT_NE(error.find("OpenGL"), std::string::npos) << error;
  EXPECT_NE(error.find("screen cast cannot be used: "), std::string::npos) << error;
}

TEST(KWinWithoutOpenGL, FakeInputReachesTheTrustedProgram) {
  std::string error;
  auto pointer = platform::KWinPointer::Create(error);
  ASSERT_NE(pointer, nullptr) << error;
  EXPECT_TRUE(pointer->SetCursorPos(100, 100));
  EXPECT_TRUE(pointer->MouseEvent(platform::MouseEventFlag::LeftDown));
  EXPECT_TRUE(pointer->MouseEvent(platform::MouseEventFlag::LeftUp));
}

// A copy of this program elsewhere has no entry: KWin hides the fake input
// from it, and it hears which entry key would let it in.
TEST(KWinWithoutOpenGL, FakeInputIsHiddenFromAnUntrustedCopy) {
  namespace fs = std::filesystem;
  char dir[] = "/tmp/brellix-kwin-untrusted-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const fs::path copy = fs::path(dir) / "kwin_noopengl_test";
  fs::copy_file(fs::read_symlink("/proc/self/exe"), copy);
  const test::Outcome run = test::RunProgram(
      {copy.string(), "--gtest_filter=KWinWithoutOpenGL.FakeInputReachesTheTrustedProgram"});
  fs::remove_all(dir);
  EXPECT_NE(run.Status, 0);
  EXPECT_NE(run.Out.find("X-KDE-Wayland-Interfaces"), std::string::npos) << run.Out << run.Err;
}

}  // namespace
}  // namespace brellix
