// brellix-find reads the picture files people have: BMP files with every
// standard header, 24 or 32 bits, either row order, and PNG files, as
// ImageMagick and Qt write them. Each file holds the same picture (or the
// same screenshot), so each search answers the same point.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/BmpFixtures.h"
#include "tests/x11/FindRun.h"

namespace brellix {
namespace {

QImage PictureImage() {
  QImage image(24, 16, QImage::Format_RGB32);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) image.setPixel(x, y, 0xff000000u | PicturePixel(x, y));
  return image;
}

// The 24-bit picture with its rows top row first (a negative height).
std::vector<uint8_t> TopDown(std::vector<uint8_t> bmp) {
  const int32_t width = static_cast<int32_t>(test::GetLE(bmp, 18, 4));
  const int32_t height = static_cast<int32_t>(test::GetLE(bmp, 22, 4));
  const size_t row = static_cast<size_t>(test::RowBytesFor(width));
  std::vector<uint8_t> flipped(bmp.begin(), bmp.begin() + 54);
  for (int32_t y = height - 1; y >= 0; --y) {
    const auto start = bmp.begin() + 54 + static_cast<std::ptrdiff_t>(row * y);
    flipped.insert(flipped.end(), start, start + static_cast<std::ptrdiff_t>(row));
  }
  test::PutLE(flipped, 22, static_cast<uint32_t>(-height), 4);
  return flipped;
}

// The 24-bit picture as 32 bits a pixel (the fourth byte unused), with the
// information header grown to `headerSize` (40, 108 for V4, 124 for V5).
std::vector<uint8_t> ThirtyTwoBits(const std::vector<uint8_t>& bmp, uint32_t headerSize,
                                   bool topDown) {
  const int32_t width = static_cast<int32_t>(test::GetLE(bmp, 18, 4));
  const int32_t height = static_cast<int32_t>(test::GetLE(bmp, 22, 4));
  const size_t row = static_cast<size_t>(test::RowBytesFor(width));
  std::vector<uint8_t> out(14 + headerSize, 0);
  std::copy(bmp.begin(), bmp.begin() + 54, out.begin());
  test::PutLE(out, 10, 14 + headerSize, 4);
  test::PutLE(out, 14, headerSize, 4);
  test::PutLE(out, 22, static_cast<uint32_t>(topDown ? -height : height), 4);
  test::PutLE(out, 28, 32, 2);
  test::PutLE(out, 34, static_cast<uint32_t>(width * height * 4), 4);
  for (int32_t i = 0; i < height; ++i) {
    const int32_t y = topDown ? height - 1 - i : i;  // the stored row
    for (int32_t x = 0; x < width; ++x) {
      const size_t at = 54 + row * y + 3 * x;
      out.insert(out.end(), {bmp[at], bmp[at + 1], bmp[at + 2], 0});
    }
  }
  test::PutLE(out, 2, static_cast<uint32_t>(out.size()), 4);
  return out;
}

// Runs ImageMagick's convert; false when it is not there or fails.
bool Convert(const std::string& from, const std::string& arguments, const std::string& to) {
  const std::string command =
      "convert '" + from + "' " + arguments + " '" + to + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

TEST(BrellixFindFiles, ReadsTheBmpAndPngFilesCommonToolsWrite) {
  Scratch scratch;
  const std::vector<uint8_t> plain = test::BmpOf(24, 16, PicturePixels(24, 16));
  const std::string picture = scratch.Write("picture.bmp", plain);
  const std::string shot = scratch.Write("shot.bmp", Screenshot(200, 150, 50, 60));

  std::vector<std::string> pictures = {
      scratch.Write("top-down.bmp", TopDown(plain)),
      scratch.Write("32-info.bmp", ThirtyTwoBits(plain, 40, false)),
      scratch.Write("32-v4-top-down.bmp", ThirtyTwoBits(plain, 108, true)),
      scratch.Write("32-v5.bmp", ThirtyTwoBits(plain, 124, false)),
  };
  // Written by Qt.
  const QImage image = PictureImage();
  for (const char* name : {"qt.png", "qt.bmp"}) {
    const std::string path = (scratch.Dir() / name).string();
    ASSERT_TRUE(image.save(QString::fromStdString(path))) << name;
    pictures.push_back(path);
  }
  // Written by ImageMagick: the core, information and V5 headers, 24 and
  // 32 bits, and PNG.
  struct Written {
    const char* name;
    const char* arguments;
  };
  const Written written[] = {
      {"im-core.bmp", "-type TrueColor BMP2:"}, {"im-info.bmp", "-type TrueColor BMP3:"},
      {"im-v5.bmp", "-type TrueColor BMP:"},    {"im-v5-alpha.bmp", "-type TrueColorAlpha BMP:"},
      {"im.png", "-type TrueColor PNG24:"},
  };
  bool convertThere = true;
  for (const Written& w : written) {
    const std::string path = (scratch.Dir() / w.name).string();
    if (!Convert(picture, "", "/dev/null")) {
      convertThere = false;
      break;
    }
    const std::string arguments = w.arguments;
    const size_t colon = arguments.rfind(' ');
    ASSERT_TRUE(Convert(picture, arguments.substr(0, colon), arguments.substr(colon + 1) + path))
        << w.name;
    pictures.push_back(path);
  }

  for (const std::string& file : pictures) {
    SCOPED_TRACE(file);
    const Outcome outcome = RunFind({file, shot}, "", scratch);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "62 68\n");
    // The same file as the screen the picture is searched in.
    const Outcome asScreen = RunFind({picture, file}, "", scratch);
    EXPECT_EQ(asScreen.out, "12 8\n") << asScreen.err;
  }
  if (!convertThere) GTEST_SKIP() << "ImageMagick's convert is not installed";
}

}  // namespace
}  // namespace brellix
