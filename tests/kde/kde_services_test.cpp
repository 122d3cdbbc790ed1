// KDE Plasma's desktop services on headless KWin: the chooser picks them, the
// grab comes from KWin's screen cast where KWin draws one, the grab of a
// native Wayland window equals its pixels and KWin's screenshot taken by a
// separate program, clicks reach the window where they were
// aimed, and brellix-find --click finds and clicks the window's picture.
// Runs inside scripts/kdesession.sh, with this program and brellix-find
// trusted as installed programs are.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Native.h"
#include "platform/NativeDesktop.h"
#include "tests/gnome/DesktopChecks.h"

namespace brellix {
namespace {

using test::Picture;

using KdeServices = test::NativeServicesTest<platform::DesktopKind::KWin>;

// A trusted program reads KWin's screen cast, which keeps its grabs for the
// search, and says nothing of screenshots; where the cast cannot be used the
// screenshots serve, keep no grabs, and the program says why in one line.
// BRELLIX_KDE_CAST_PICTURES=1 demands the cast; =0 demands the screenshots
// for want of cast pictures (KWin 5.27's virtual outputs draw none:
// scripts/stages/70-kde.sh sets it there); unset takes either.
TEST_F(KdeServices, GrabsComeFromTheScreenCastWhereKWinDrawsIt) {
  const char* pictures = std::getenv("BRELLIX_KDE_CAST_PICTURES");
  const std::string expected = pictures != nullptr ? pictures : "";
  const std::string notice = platform::NativeScreenNotice();
  const uint64_t grab = s_screen->GrabRows(0, 0, 8, 8);
  const bool cast = notice.empty();
  std::printf("the grabs come from %s\n", cast ? "the screen cast" : notice.c_str());
  if (expected == "1") {
    EXPECT_TRUE(cast) << notice;
  }
  if (expected == "0") {
    EXPECT_NE(notice.find("KWin's screen cast delivers no picture"), std::string::npos) << notice;
  }
  if (cast) {
    EXPECT_NE(grab, 0u);
    EXPECT_NE(s_screen->GrabbedRow32(grab, 0), nullptr);
  } else {
    EXPECT_NE(notice.find("every grab takes a screenshot"), std::string::npos) << notice;
    EXPECT_EQ(notice.find('\n'), std::string::npos) << notice;
    EXPECT_EQ(grab, 0u);
  }
}

TEST_F(KdeServices, GrabEqualsTheWindowAndKWinsOwnScreenshot) {
  EXPECT_EQ(s_screen->ScreenWidth(), 1920);
  EXPECT_EQ(s_screen->ScreenHeight(), 1080);
  test::DesktopTarget target("brellix.kde.grab", test::kTargetWidth, test::kTargetHeight);
  ASSERT_TRUE(target.Ready()) << target.Error();
  int wx = 0, wy = 0;
  ASSERT_TRUE(test::LocateTargetWindow(*s_screen, wx, wy)) << "the window does not show";

  char path[] = "/tmp/brellix-kde-shot-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  const test::Outcome shot = test::RunProgram({BRELLIX_KDE_SCREENSHOT_PATH, path});
  Picture reference;
  const bool read = test::ReadPpmFile(path, reference);
  unlink(path);
  ASSERT_EQ(shot.Status, 0) << shot.Err;
  ASSERT_TRUE(read);
  test::ExpectGrabsMatch(*s_screen, reference, wx, wy);
}

TEST_F(KdeServices, ClicksReachTheWindowAtTheirPlace) {
  test::DesktopTarget target("brellix.kde.clicks", test::kTargetWidth, test::kTargetHeight);
  ASSERT_TRUE(target.Ready()) << target.Error();
  int wx = 0, wy = 0;
  ASSERT_TRUE(test::LocateTargetWindow(*s_screen, wx, wy)) << "the window does not show";
  test::ExpectClicksArrive(*s_pointer, target, wx, wy);
}

// The brellix-find of an installed tree (BRELLIX_INSTALLED_FIND, set by
// scripts/stages/70-kde.sh), trusted through its entry exactly as installed;
// the build's own, with an entry of the session's, elsewhere.
std::string FindProgram() {
  const char* installed = std::getenv("BRELLIX_INSTALLED_FIND");
  return installed != nullptr && *installed != '\0' ? installed : BRELLIX_FIND_PATH;
}

TEST_F(KdeServices, FindClicksTheWindowsPicture) {
  test::DesktopTarget target("brellix.kde.find", test::kTargetWidth, test::kTargetHeight);
  ASSERT_TRUE(target.Ready()) << target.Error();
  int wx = 0, wy = 0;
  ASSERT_TRUE(test::LocateTargetWindow(*s_screen, wx, wy)) << "the window does not show";
  test::ExpectFindClicks(FindProgram(), target, wx, wy);
}

// A program KWin does not trust (brellix-find run from elsewhere) hears once
// what is missing and how to install, and finds nothing.
TEST(KdeRefusal, AnUntrustedProgramIsToldHowToInstall) {
  namespace fs = std::filesystem;
  char dir[] = "/tmp/brellix-kde-untrusted-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const fs::path program = fs::path(dir) / "brellix-find";
  const fs::path picture = fs::path(dir) / "picture.bmp";
  fs::copy_file(BRELLIX_FIND_PATH, program);
  const std::vector<uint8_t> bmp = test::BmpOf(2, 2, {0x102030, 0x405060, 0x708090, 0xa0b0c0});
  std::ofstream(picture, std::ios::binary)
      .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
  const test::Outcome found = test::RunProgram({program.string(), picture.string()});
  fs::remove_all(dir);
  EXPECT_EQ(found.Status, 2);
  EXPECT_EQ(found.Out, "");
  EXPECT_NE(found.Err.find("X-KDE-DBUS-Restricted-Interfaces"), std::string::npos) << found.Err;
  EXPECT_NE(found.Err.find("Install Brellix"), std::string::npos) << found.Err;
  EXPECT_EQ(found.Err.find('\n'), found.Err.size() - 1) << "said more than once: " << found.Err;
}

}  // namespace
}  // namespace brellix
