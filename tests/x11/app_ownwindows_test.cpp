// A run never clicks the program's own windows: with the main window brought
// back during a run (through the tray or --show), its preview shows the
// picture higher on the screen than the target, and still every click goes
// to the target.
#include <QProcess>
#include <string>
#include <thread>

#include "tests/x11/app_program.h"

namespace brellix::test {
namespace {

using namespace std::chrono_literals;

// True when `wanted` lies somewhere in `area`, pixel for pixel.
bool Contains(const Pixels& area, const Pixels& wanted) {
  for (int top = 0; top + wanted.height <= area.height; ++top) {
    for (int left = 0; left + wanted.width <= area.width; ++left) {
      bool same = true;
      for (int y = 0; y < wanted.height && same; ++y) {
        for (int x = 0; x < wanted.width && same; ++x) {
          same = area.At(left + x, top + y) == wanted.At(x, y);
        }
      }
      if (same) return true;
    }
  }
  return false;
}

// At the scale factors of QT_SCALE_FACTOR: the window's places in screen
// pixels follow from its device-independent geometry.
class OwnWindowsTest : public ProgramTest, public testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    scale = std::stod(GetParam());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(GetParam()));
    Launch(environment);
  }

  // The preview shows the picture, one screen pixel each.
  bool PreviewShowsThePicture() {
    const Rect place = Area(kImageBMP);
    return Contains(desktop.Grab({place.x - 2, place.y - 2, place.width + 4, place.height + 4}),
                    shownPicture);
  }
};

TEST_P(OwnWindowsTest, ARunWithTheWindowShownNeverClicksThePreview) {
  // The target below the centred main window, whose preview lies higher.
  StartTarget(150, 820);
  Capture(kBtnBMP, picture.x, picture.y, picture.x + kPictureWidth, picture.y + kPictureHeight);
  ASSERT_TRUE(desktop.WaitFor([&] { return PreviewShowsThePicture(); }))
      << "the preview does not show the picture";
  ASSERT_LT(Area(kImageBMP).y + kPictureHeight, picture.y);
  TypeInto(kEdIntSecond, "0");
  TypeInto(kEdIntTen, "2");

  ClickOn(kBtnStart);
  ASSERT_TRUE(desktop.WaitFor([&] { return HiddenRunning(); }));
  ASSERT_TRUE(desktop.WaitFor([&] { return TargetEvents().size() >= 4; }, 15s)) << targetOutput;

  for (const char* how : {"tray", "--show"}) {
    SCOPED_TRACE(how);
    if (std::string(how) == "tray") {
      ClickTrayIcon();
    } else {
      ClickTrayIcon();  // hidden again first
      ASSERT_TRUE(desktop.WaitFor([&] { return !Shown(); }));
      ASSERT_EQ(QProcess::execute(QStringLiteral(BRELLIX_APP_PATH), {QStringLiteral("--show")}), 0);
    }
    ASSERT_TRUE(desktop.WaitFor([&] { return Shown(); }));
    ASSERT_TRUE(desktop.WaitFor([&] { return PreviewShowsThePicture(); }));
    // Clicks keep coming to the target while the preview is on the screen.
    const size_t before = TargetEvents().size();
    ASSERT_TRUE(desktop.WaitFor([&] { return TargetEvents().size() >= before + 6; }, 15s))
        << "the clicks stopped reaching the target: " << targetOutput;
    EXPECT_TRUE(Shown());
  }
  for (const ButtonEvent& event : TargetEvents()) {
    EXPECT_EQ(event.x, picture.x + kPictureWidth / 2);
    EXPECT_EQ(event.y, picture.y + kPictureHeight / 2);
  }
  ClickOn(kBtnStop);
  ASSERT_TRUE(desktop.WaitFor([&] { return ShownIdle(); }));
  Exit();
}

INSTANTIATE_TEST_SUITE_P(Factors, OwnWindowsTest, testing::Values("1", "2", "1.5"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           const std::string factor = info.param;
                           return factor == "1"   ? std::string("One")
                                  : factor == "2" ? std::string("Two")
                                                  : std::string("OneAndAHalf");
                         });

}  // namespace
}  // namespace brellix::test
