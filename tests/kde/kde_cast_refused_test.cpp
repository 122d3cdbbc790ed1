// A program whose installed entry asks for KWin's screenshots and fake input
// but not for its screen cast (scripts/stages/70-kde.sh installs such an
// entry for this test alone): KWin hides the cast from it, the grabs come
// from screenshots, equal KWin's own screenshot taken by a separate program,
// and the program says once why its grabs are slow.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/Native.h"
#include "platform/NativeDesktop.h"
#include "tests/gnome/DesktopChecks.h"

namespace brellix {
namespace {

using KdeCastRefused = test::NativeServicesTest<platform::DesktopKind::KWin>;

TEST_F(KdeCastRefused, ScreenshotsServeAndTheProgramSaysWhy) {
  const std::string notice = platform::NativeScreenNotice();
  EXPECT_NE(notice.find("every grab takes a screenshot"), std::string::npos) << notice;
  EXPECT_NE(notice.find("zkde_screencast_unstable_v1"), std::string::npos) << notice;
  EXPECT_NE(notice.find("X-KDE-Wayland-Interfaces"), std::string::npos) << notice;
  EXPECT_EQ(notice.find('\n'), std::string::npos) << notice;
  // Said on the error stream, not in the start-up box.
  EXPECT_EQ(platform::NativeDesktopNotice(), "");
  // Screenshots keep no grab for the search.
  EXPECT_EQ(s_screen->GrabRows(0, 0, 8, 8), 0u);

  test::DesktopTarget target("brellix.kde.refused", test::kTargetWidth, test::kTargetHeight);
  ASSERT_TRUE(target.Ready()) << target.Error();
  int wx = 0, wy = 0;
  ASSERT_TRUE(test::LocateTargetWindow(*s_screen, wx, wy)) << "the window does not show";
  char path[] = "/tmp/brellix-kde-refused-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  const test::Outcome shot = test::RunProgram({BRELLIX_KDE_SCREENSHOT_PATH, path});
  test::Picture reference;
  const bool read = test::ReadPpmFile(path, reference);
  unlink(path);
  ASSERT_EQ(shot.Status, 0) << shot.Err;
  ASSERT_TRUE(read);
  test::ExpectGrabsMatch(*s_screen, reference, wx, wy);
}

}  // namespace
}  // namespace brellix
