// The KDE screen that reads a screen-cast stream, on a PipeWire stream of the
// test's own that sends a picture only when told, as KWin does when something
// was drawn: the kept 32-bit grab is the newest picture, a grab of the same
// picture copies nothing, a still screen is vouched for until the next
// picture, and the click tick finds what the newest picture shows. Runs
// inside scripts/kdesession.sh, whose PipeWire and WirePlumber link the
// streams.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/uFunction.h"
#include "image/BitmapData.h"
#include "platform/kde/KWinCastScreen.h"
#include "tests/kde/PipeWireSource.h"

namespace brellix {
namespace {

using platform::KWinCastScreen;

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 90;

uint32_t First(int32_t x, int32_t y) {
  return static_cast<uint32_t>((x * 7 + y * 13) & 0xff) << 16 |
         static_cast<uint32_t>(x & 0xff) << 8 | static_cast<uint32_t>(y & 0xff);
}
// The first picture with a block of its own at (100, 40).
uint32_t Second(int32_t x, int32_t y) {
  if (x >= 100 && x < 116 && y >= 40 && y < 52) return 0x123456u + static_cast<uint32_t>(x * y);
  return First(x, y);
}

class KdeCast : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    m_source = test::PipeWireSource::Start(kWidth, kHeight, error);
    ASSERT_NE(m_source, nullptr) << error;
    platform::KWinOutput output;
    output.Width = kWidth;
    output.Height = kHeight;
    // The reader waits for its first picture, which leaves once it is linked.
    bool sent = false;
    std::thread sender([&] { sent = m_source->Send(First); });
    m_screen = KWinCastScreen::ReadNode(output, m_source->NodeId(), error);
    sender.join();
    ASSERT_TRUE(sent);
    ASSERT_NE(m_screen, nullptr) << error;
  }

  // Sends `pixel` and waits until the screen has the picture.
  void Show(uint32_t (*pixel)(int32_t, int32_t)) {
    const uint64_t stamp = m_screen->DamageStamp();
    ASSERT_TRUE(m_source->Send(pixel));
    for (int i = 0; i < 500 && m_screen->UnchangedSince(stamp, 0, 0, kWidth, kHeight); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(m_screen->UnchangedSince(stamp, 0, 0, kWidth, kHeight));
  }

  // The kept rows of `grab` (the rectangle at left, top) hold `pixel`, as
  // 32-bit rows and converted to 24-bit rows.
  void ExpectKept(uint64_t grab, int32_t left, int32_t top, int32_t width, int32_t height,
                  uint32_t (*pixel)(int32_t, int32_t)) {
    const int32_t lineBytes = (width * 3 + 3) / 4 * 4;
    std::vector<uint8_t> bits(static_cast<size_t>(lineBytes) * height);
    ASSERT_TRUE(
        m_screen->ConvertGrabbedRows(grab, 0, height - 1, 0, width, bits.data(), lineBytes));
    int wrong = 0;
    for (int32_t y = 0; y < height && wrong < 5; ++y) {
      const uint8_t* row = m_screen->GrabbedRow32(grab, y);
      ASSERT_NE(row, nullptr);
      const uint8_t* converted = bits.data() + static_cast<size_t>(height - 1 - y) * lineBytes;
      for (int32_t x = 0; x < width && wrong < 5; ++x) {
        const uint32_t want = pixel(left + x, top + y) & 0xffffff;
        uint32_t kept = 0, rgb = 0;
        std::memcpy(&kept, row + 4 * x, 4);
        rgb = converted[3 * x] | converted[3 * x + 1] << 8 | converted[3 * x + 2] << 16;
        if ((kept & 0xffffff) != want || rgb != want) {
          ++wrong;
          ADD_FAILURE() << "pixel " << x << "," << y << ": kept " << std::hex << kept
                        << ", converted " << rgb << " instead of " << want;
        }
      }
    }
  }

  std::unique_ptr<test::PipeWireSource> m_source;
  std::unique_ptr<KWinCastScreen> m_screen;
};

TEST_F(KdeCast, KeptGrabIsTheNewestPictureAndCopiedOncePerPicture) {
  const uint64_t stamp = m_screen->DamageStamp();
  ASSERT_NE(stamp, 0u);
  const uint64_t whole = m_screen->GrabRows(0, 0, kWidth, kHeight);
  ASSERT_NE(whole, 0u);
  ExpectKept(whole, 0, 0, kWidth, kHeight, First);
  EXPECT_EQ(m_screen->PicturesCopied(), 1u);
  // No picture since: the screen vouches for every rectangle on it, and a
  // grab of a piece of the same picture copies nothing.
  EXPECT_TRUE(m_screen->UnchangedSince(stamp, 0, 0, kWidth, kHeight));
  EXPECT_TRUE(m_screen->UnchangedSince(stamp, 100, 40, 16, 12));
  EXPECT_FALSE(m_screen->UnchangedSince(stamp, -1, 0, 8, 8));
  const uint64_t piece = m_screen->GrabRows(100, 40, 16, 12);
  ASSERT_NE(piece, 0u);
  EXPECT_EQ(m_screen->GrabbedRow32(whole, 0), nullptr) << "an older grab is gone";
  ExpectKept(piece, 100, 40, 16, 12, First);
  EXPECT_EQ(m_screen->PicturesCopied(), 1u);

  Show(Second);
  const uint64_t after = m_screen->GrabRows(100, 40, 16, 12);
  ASSERT_NE(after, 0u);
  ExpectKept(after, 100, 40, 16, 12, Second);
  EXPECT_EQ(m_screen->PicturesCopied(), 2u);
  // Beyond the output the grab is Capture's, which fills black.
  EXPECT_EQ(m_screen->GrabRows(kWidth - 4, 0, 8, 8), 0u);
}

TEST_F(KdeCast, TheTickFindsTheNewestPictureAndAStillScreenCopiesNothing) {
  TBDBitmapData block;
  block.SetSize(16, 12);
  for (int32_t y = 0; y < 12; ++y) {
    uint8_t* row = block.Bits() + static_cast<size_t>(11 - y) * block.LineBytes();
    for (int32_t x = 0; x < 16; ++x) {
      const uint32_t rgb = Second(100 + x, 40 + y);
      row[3 * x] = rgb & 0xff;
      row[3 * x + 1] = (rgb >> 8) & 0xff;
      row[3 * x + 2] = (rgb >> 16) & 0xff;
    }
  }
  TPointFinder finder;
  TPoint point;
  FindPicturePoint(finder, *m_screen, &block, 0, 0, kWidth, kHeight, 100, point);
  EXPECT_EQ(point, kNotFound);
  Show(Second);
  FindPicturePoint(finder, *m_screen, &block, 0, 0, kWidth, kHeight, 100, point);
  EXPECT_EQ(point, (TPoint{108, 46}));
  const uint64_t copies = m_screen->PicturesCopied();
  for (int i = 0; i < 3; ++i) {
    FindPicturePoint(finder, *m_screen, &block, 0, 0, kWidth, kHeight, 100, point);
    EXPECT_EQ(point, (TPoint{108, 46}));
  }
  EXPECT_EQ(m_screen->PicturesCopied(), copies) << "a still screen was copied again";
}

}  // namespace
}  // namespace brellix
