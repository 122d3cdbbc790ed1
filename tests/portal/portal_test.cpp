// The desktop portal on headless gnome-shell 48 (xdg-desktop-portal 1.20 with
// its GNOME backend), driven as a user would. brellix-find runs on a session
// bus that shows it the portal alone (xdg-dbus-proxy, as a sandbox has it):
// mutter's own services are absent there, so the choice falls to the
// portal. The test answers the share dialog with the pointer of a
// remote-desktop session of mutter's own, as a user's hand. A run finds a
// piece of a window of known pixels and clicks it; the window reports where
// the click landed. Runs inside `scripts/gnomesession.sh --shell`.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/portal/PortalPointer.h"
#include "platform/portal/PortalScreen.h"
#include "platform/portal/PortalSession.h"
#include "platform/portal/RestoreToken.h"
#include "tests/gnome/DesktopChecks.h"
#include "tests/portal/PortalHarness.h"
#include "tests/support/BmpFixtures.h"

namespace brellix::test {
namespace {

using namespace std::chrono_literals;

// Long enough for any start on a loaded machine; a start that hangs on a
// dialog nobody answers runs into it.
constexpr int kRunMs = 90000;
constexpr int kDialogMs = 60000;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PortalTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_bus = new PortalOnlyBus();
    s_user = new ShellUser();
  }
  static void TearDownTestSuite() {
    delete s_user;
    delete s_bus;
  }
  void SetUp() override {
    ASSERT_TRUE(s_bus->Ready()) << s_bus->Error();
    ASSERT_TRUE(s_user->Ready()) << s_user->Error();
    m_target = std::make_unique<DesktopTarget>("brellix.portal", kTargetWidth, kTargetHeight);
    ASSERT_TRUE(m_target->Ready()) << m_target->Error();
    // In the overview the window shows scaled; leaving it shows it as it is.
    if (!LocateTargetWindow(s_user->ScreenCapture(), m_wx, m_wy) &&
        (!s_user->LeaveOverview() || !LocateTargetWindow(s_user->ScreenCapture(), m_wx, m_wy))) {
      WritePpm(s_user->Screen(), "/tmp/brellix-portal-screen.ppm");
      FAIL() << "the target window does not show as it is (the screen: "
                "/tmp/brellix-portal-screen.ppm)";
    }
    // A piece of the window, as a picture file for brellix-find.
    std::vector<uint32_t> pixels;
    for (int y = 0; y < kPieceH; ++y) {
      for (int x = 0; x < kPieceW; ++x)
        pixels.push_back(WaylandTargetPixel(kPieceX + x, kPieceY + y));
    }
    const std::vector<uint8_t> bmp = BmpOf(kPieceW, kPieceH, pixels);
    m_piece = "/tmp/brellix-portal-piece-" + std::to_string(getpid()) + ".bmp";
    std::ofstream(m_piece, std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
  }
  void TearDown() override {
    unlink(m_piece.c_str());
    m_target.reset();
    AwaitNoTargetWindow(s_user->ScreenCapture());
  }

  // brellix-find --click on the portal-only bus, in the background.
  std::unique_ptr<Background> StartFind() {
    return std::make_unique<Background>(
        std::vector<std::string>{BRELLIX_FIND_PATH, "--click", "left", m_piece},
        std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS=" + s_bus->Address()});
  }
  // The run found the piece, printed its centre and clicked it there.
  void ExpectFoundAndClicked(Background& find) {
    Outcome outcome;
    ASSERT_TRUE(find.Wait(kRunMs, outcome)) << "brellix-find did not end";
    EXPECT_EQ(outcome.Status, 0) << outcome.Err;
    const int cx = kPieceX + kPieceW / 2, cy = kPieceY + kPieceH / 2;
    EXPECT_EQ(outcome.Out, std::to_string(m_wx + cx) + " " + std::to_string(m_wy + cy) + "\n");
    const std::string at = " 1 " + std::to_string(cx) + " " + std::to_string(cy);
    EXPECT_EQ(m_target->LinesUntilQuiet(),
              (std::vector<std::string>{"press" + at, "release" + at}));
  }
  static std::string TokenPath() { return platform::RestoreToken::InConfigFolder().Path(); }
  // The kept token, checked to be private to its owner.
  static std::string KeptToken() {
    struct stat info {};
    if (stat(TokenPath().c_str(), &info) != 0) return {};
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the token file is not private";
    std::string token = ReadAll(TokenPath());
    if (!token.empty() && token.back() == '\n') token.pop_back();
    EXPECT_TRUE(platform::RestoreToken::LooksLikeToken(token));
    return token;
  }
  // Watches the screen while `find` runs: true when no share dialog showed
  // before it ended.
  static bool NoDialogWhile(Background& find, Outcome& outcome) {
    int x = 0, y = 0;
    for (int i = 0; i < kRunMs / 200; ++i) {
      if (s_user->FindShareButton(x, y)) return false;
      if (find.Wait(200, outcome)) return true;
    }
    return false;
  }

  static constexpr int kPieceX = 60, kPieceY = 50, kPieceW = 40, kPieceH = 30;
  inline static PortalOnlyBus* s_bus = nullptr;
  inline static ShellUser* s_user = nullptr;
  std::unique_ptr<DesktopTarget> m_target;
  int m_wx = 0, m_wy = 0;
  std::string m_piece;
};

// The tests run in this order: each start builds on the token the one
// before kept.
TEST_F(PortalTest, AFirstStartAsksThenCapturesAndClicksAndKeepsAPrivateToken) {
  unlink(TokenPath().c_str());
  auto find = StartFind();
  ASSERT_TRUE(find->Started());
  std::string error;
  ASSERT_TRUE(s_user->AnswerShareDialog(true, kDialogMs, error)) << error;
  ExpectFoundAndClicked(*find);
  EXPECT_FALSE(KeptToken().empty()) << "no token kept at " << TokenPath();
}

TEST_F(PortalTest, ASecondStartRestoresWithoutADialogAndKeepsTheTokenAnew) {
  ASSERT_FALSE(KeptToken().empty()) << "no token from the first start";
  struct stat before {};
  ASSERT_EQ(stat(TokenPath().c_str(), &before), 0);
  auto find = StartFind();
  Outcome outcome;
  ASSERT_TRUE(NoDialogWhile(*find, outcome)) << "the share dialog showed again";
  EXPECT_EQ(outcome.Status, 0) << outcome.Err;
  const int cx = kPieceX + kPieceW / 2, cy = kPieceY + kPieceH / 2;
  EXPECT_EQ(outcome.Out, std::to_string(m_wx + cx) + " " + std::to_string(m_wy + cy) + "\n");
  const std::string at = " 1 " + std::to_string(cx) + " " + std::to_string(cy);
  EXPECT_EQ(m_target->LinesUntilQuiet(), (std::vector<std::string>{"press" + at, "release" + at}));
  // The start wrote the token it was given anew (xdg-desktop-portal 1.20
  // gives the same one again while the permission lasts).
  EXPECT_FALSE(KeptToken().empty());
  struct stat after {};
  ASSERT_EQ(stat(TokenPath().c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "the token file was not replaced";
}

// A token that restores nothing (the user's permission revoked in the
// permission store, a token the portal does not know, a damaged file): the
// dialog shows again, and its answer keeps a new token.
TEST_F(PortalTest, ARevokedUnknownOrDamagedTokenBringsTheDialogBack) {
  struct Case {
    const char* name;
    std::function<bool()> prepare;
  };
  const auto write = [](const std::string& content) {
    std::ofstream(TokenPath(), std::ios::binary | std::ios::trunc) << content;
    return true;
  };
  const Case cases[] = {
      {"revoked",
       [] {
         // As the desktop's privacy settings take a permission back.
         const std::string token = KeptToken();
         int status = -1;
         Shell(
             "gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore "
             "--object-path /org/freedesktop/impl/portal/PermissionStore --method "
             "org.freedesktop.impl.portal.PermissionStore.Delete remote-desktop '" +
                 token + "' >/dev/null 2>&1",
             &status);
         return !token.empty() && status == 0;
       }},
      {"unknown to the portal", [&] { return write("0f5ee1a2-8d47-4a1c-9d1e-brellix-unknown\n"); }},
      {"damaged", [&] { return write(std::string("\x01\xff garbage \n\n", 13)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.prepare()) << "the token could not be taken back";
    auto find = StartFind();
    std::string error;
    ASSERT_TRUE(s_user->AnswerShareDialog(true, kDialogMs, error)) << error;
    ExpectFoundAndClicked(*find);
    const std::string token = KeptToken();
    EXPECT_FALSE(token.empty());
    EXPECT_TRUE(token.find("brellix-unknown") == std::string::npos) << "the refused token stayed";
  }
}

// The sharing ended (as from the desktop's indicator) in the middle of the
// grabs: every grab after it is a lost desktop that names what was lost,
// and a refused click; a new start restores the kept token without a dialog.
TEST_F(PortalTest, AnEndedSessionIsALostDesktopAndANewStartRestores) {
  ASSERT_FALSE(KeptToken().empty()) << "no token from the starts before";
  std::string error;
  auto session = platform::PortalSession::Start(error);
  ASSERT_TRUE(session) << error;
  auto screen = platform::PortalScreen::Create(session, error);
  ASSERT_TRUE(screen) << error;
  auto pointer = platform::PortalPointer::Create(session, error);
  ASSERT_TRUE(pointer) << error;
  std::vector<uint8_t> bits(3 * 16 * 16);
  ASSERT_EQ(screen->Capture(m_wx, m_wy, 16, 16, bits.data(), 48), platform::CaptureResult::Ok)
      << screen->Problem();
  EXPECT_EQ(FromRows(bits, 16, 16, 48).At(3, 5), WaylandTargetPixel(3, 5));

  session->Stop();
  EXPECT_EQ(screen->Capture(0, 0, 16, 16, bits.data(), 48), platform::CaptureResult::DesktopLost);
  EXPECT_FALSE(screen->LostReason().empty());
  EXPECT_FALSE(pointer->SetCursorPos(10, 10));
  pointer.reset();
  screen.reset();
  session.reset();

  // A dialog would leave this start waiting: none may show.
  auto again = platform::PortalSession::Start(error);
  ASSERT_TRUE(again) << error;
  auto newScreen = platform::PortalScreen::Create(again, error);
  ASSERT_TRUE(newScreen) << error;
  EXPECT_EQ(newScreen->Capture(m_wx, m_wy, 16, 16, bits.data(), 48), platform::CaptureResult::Ok)
      << newScreen->Problem();
}

// Sharing refused in the dialog: the run fails and says so, the program does
// not crash, and no token is kept.
TEST_F(PortalTest, ARefusedDialogFailsWithAMessage) {
  unlink(TokenPath().c_str());
  auto find = StartFind();
  std::string error;
  ASSERT_TRUE(s_user->AnswerShareDialog(false, kDialogMs, error)) << error;
  Outcome outcome;
  ASSERT_TRUE(find->Wait(kRunMs, outcome)) << "brellix-find did not end";
  EXPECT_EQ(outcome.Status, 2) << outcome.Err;
  EXPECT_NE(outcome.Err.find("refused"), std::string::npos) << outcome.Err;
  EXPECT_TRUE(KeptToken().empty());
  EXPECT_EQ(m_target->LinesUntilQuiet(300), std::vector<std::string>{});
}

}  // namespace
}  // namespace brellix::test
