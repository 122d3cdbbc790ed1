// The checks the fuzz targets run, over every seed of the corpus in
// fuzz/corpus and over the inputs that once made a check fail: the BMP stream
// reader with its searches and round trip, the picture text decoder,
// brellix-find's file reading with its search, and the reader of definition
// files with the writer behind it.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/FuzzChecks.h"
#include "image/BitmapData.h"
#include "image/Streams.h"
#include "platform/Point.h"
#include "tests/support/BmpFixtures.h"

namespace brellix {
namespace {

namespace fs = std::filesystem;

using Check = std::string (*)(const uint8_t*, size_t);

struct Target {
  const char* name;
  Check check;
};

const Target kTargets[] = {
    {"bmp_stream", fuzz::CheckBmpStream},
    {"base64", fuzz::CheckBase64},
    {"find_file", fuzz::CheckFindFile},
    {"definition_file", fuzz::CheckDefinitionFile},
};

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string RunCheck(Check check, const std::vector<uint8_t>& bytes) {
  return check(bytes.data(), bytes.size());
}

TEST(FuzzSeeds, EverySeedPassesEveryCheck) {
  // Each target's seeds are meant for it, but every check must hold for any
  // bytes: the pictures are fed to the text decoder and the texts to the
  // stream reader as well.
  for (const Target& corpus : kTargets) {
    const fs::path dir = fs::path(BRELLIX_FUZZ_CORPUS) / corpus.name;
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    int seeds = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      ++seeds;
      const std::vector<uint8_t> bytes = ReadAll(entry.path());
      for (const Target& target : kTargets) {
        EXPECT_EQ(RunCheck(target.check, bytes), "")
            << target.name << " on " << corpus.name << "/" << entry.path().filename().string();
      }
    }
    EXPECT_GE(seeds, 10) << corpus.name;
  }
}

// A BMP header of 0 columns and 2^31 - 1 rows (or a very wide row and none) loads
// as a picture without pixels: a search in it has nothing to visit and must
// answer at once instead of walking the empty rows one by one (seconds for a
// picture, minutes for a colour). brellix-find meets such a buffer when a
// 54-byte screenshot file says so.
TEST(EmptyBuffers, SearchesOverManyEmptyRowsAnswerAtOnce) {
  // The widest row that still counts its bytes in 32 bits, with no rows.
  const std::pair<int32_t, int32_t> sizes[] = {{0, INT32_MAX}, {700000000, 0}};
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    test::BmpHeader header;
    header.width = width;
    header.height = height;
    TMemoryStream stream(test::BmpBytes(header, {}));
    TBDBitmapData empty;
    ASSERT_TRUE(empty.LoadFromStream(&stream, -1));
    TBDBitmapData picture;
    ASSERT_TRUE(test::LoadPicture(picture, 3, 2, std::vector<uint32_t>(6, 0)));
    const TBDTolerance tolerance{8, 8, 8};
    TPoint at{7, 7};
    EXPECT_FALSE(empty.FindImage(picture, at.X, at.Y));
    EXPECT_EQ(at, kNotFound);
    EXPECT_FALSE(empty.FindImageTolerant(picture, tolerance, at.X, at.Y));
    EXPECT_FALSE(empty.FindColor(0, at.X, at.Y));
    EXPECT_FALSE(empty.FindColorTolerant(0, tolerance, at.X, at.Y));
    EXPECT_EQ(at, kNotFound);
  }
}

}  // namespace
}  // namespace brellix
