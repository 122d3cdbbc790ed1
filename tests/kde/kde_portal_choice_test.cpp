// Which services the chooser takes on KDE when a desktop portal is there too
// (a portal of this test's own on a bus of its own, which refuses every
// session; see FakePortal.h). KWin trusts
// this program through its entry (scripts/stages/70-kde.sh writes it), so
// it takes KWin's services and never asks the portal. A copy of it elsewhere
// is refused by KWin: it asks the portal first and, refused there too,
// hears from KWin what its entry must declare.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Native.h"
#include "platform/NativeDesktop.h"
#include "tests/gnome/gnome_session.h"
#include "tests/kde/FakePortal.h"

namespace brellix {
namespace {

constexpr const char* kCopyMark = "BRELLIX_KDE_UNTRUSTED_COPY";

TEST(KdePortalChoice, ATrustedProgramTakesKWinAndNeverAsksThePortal) {
  if (std::getenv(kCopyMark) != nullptr) GTEST_SKIP() << "the copy runs the other case";
  test::FakePortal portal;
  ASSERT_TRUE(portal.Ready()) << portal.Error();
  setenv("DBUS_SESSION_BUS_ADDRESS", portal.Address().c_str(), 1);
  EXPECT_EQ(platform::ChooseDesktop().Kind, platform::DesktopKind::KWin);
  std::string error;
  EXPECT_NE(platform::CreateNativePointer(error), nullptr) << error;
  EXPECT_EQ(portal.SessionsAsked(), 0);
}

// Run in the untrusted copy only (the case above starts it).
TEST(KdePortalChoice, RefusedByKWinItAsksThePortalFirst) {
  if (std::getenv(kCopyMark) == nullptr) GTEST_SKIP() << "only in the untrusted copy";
  test::FakePortal portal;
  ASSERT_TRUE(portal.Ready()) << portal.Error();
  setenv("DBUS_SESSION_BUS_ADDRESS", portal.Address().c_str(), 1);
  EXPECT_EQ(platform::ChooseDesktop().Kind, platform::DesktopKind::KWin);
  EXPECT_EQ(portal.SessionsAsked(), 1);
  std::string error;
  EXPECT_EQ(platform::CreateNativePointer(error), nullptr);
  EXPECT_NE(error.find("X-KDE-Wayland-Interfaces"), std::string::npos) << error;
}

TEST(KdePortalChoice, AnUntrustedCopyAsksThePortalFirst) {
  if (std::getenv(kCopyMark) != nullptr) GTEST_SKIP() << "the copy runs the other case";
  namespace fs = std::filesystem;
  char dir[] = "/tmp/brellix-kde-untrusted-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const fs::path copy = fs::path(dir) / "kde_portal_choice_test";
  fs::copy_file(fs::read_symlink("/proc/self/exe"), copy);
  setenv(kCopyMark, "1", 1);
  const test::Outcome run = test::RunProgram(
      {copy.string(), "--gtest_filter=KdePortalChoice.RefusedByKWinItAsksThePortalFirst"});
  unsetenv(kCopyMark);
  fs::remove_all(dir);
  EXPECT_EQ(run.Status, 0) << run.Out << run.Err;
  EXPECT_NE(run.Out.find("[  PASSED  ] 1 test"), std::string::npos) << run.Out << run.Err;
}

}  // namespace
}  // namespace brellix
