// The searches held to a plain scan's count of pixel comparisons, with the
// count compiled in (brellix_image_counted), in every kernel flavour: at most
// twice the plain scan's comparisons at the positions and a set-up of a
// small share of one pass over the screen, on the constructed bad cases
// (near matches everywhere that fail at a moving pixel of the bottom row,
// gradient rows, dense near-copies, similar 69 on noise, exact flat rows,
// flat and near-flat screens, screens whose samples are unlike them), the
// work per candidate position counted with the comparisons on every path,
// on random patterned screens, and on the seeds of the fuzz target that
// looks for bad cases itself; the search over rows filled on demand on the
// bad cases too. Counts, not times.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "fuzz/FuzzChecks.h"
#include "image/BitmapData.h"
#include "tests/support/BadCases.h"
#include "tests/support/BmpFixtures.h"
#include "tests/support/FillingRows.h"
#include "tests/support/KernelFlavours.h"
#include "tests/support/SearchCost.h"

namespace brellix {
namespace {

using test::EveryFlavour;

test::SearchCost CostOf(const test::BadCase& c) {
  TBDBitmapData screen;
  EXPECT_TRUE(test::LoadPicture(screen, c.width, c.height, c.screen));
  const TBDTolerance tolerance{c.tolerance, c.tolerance, c.tolerance};
  const TBDTolerance* t = c.tolerance < 0 ? nullptr : &tolerance;
  if (c.picture.empty()) return test::ColorSearchCost(screen, c.colour, t);
  TBDBitmapData picture;
  EXPECT_TRUE(test::LoadPicture(picture, c.pictureWidth, c.pictureHeight, c.picture));
  return test::ImageSearchCost(screen, picture, t);
}

TEST_P(EveryFlavour, ConstructedBadCasesCostAtMostTwiceThePlainScan) {
  for (const auto& [width, height, side] :
       {std::tuple{160, 120, 24}, std::tuple{97, 61, 9}, std::tuple{150, 300, 16}}) {
    for (const test::BadCase& c : test::BadCases(width, height, side)) {
      const test::SearchCost cost = CostOf(c);
      EXPECT_TRUE(cost.failure.empty())
          << c.name << " at " << width << "x" << height << ": " << cost.failure;
      std::printf("  %-55s %dx%d: %s\n", c.name.c_str(), width, height, cost.Text().c_str());
    }
  }
}

// The count is there: a search that must look at every position counts at
// least one comparison at each.
TEST_P(EveryFlavour, TheCountSeesEveryPosition) {
  std::vector<uint32_t> pixels(50 * 40, 0x808080);
  TBDBitmapData screen;
  ASSERT_TRUE(test::LoadPicture(screen, 50, 40, pixels));
  TBDBitmapData picture;
  ASSERT_TRUE(test::LoadPicture(picture, 5, 4, std::vector<uint32_t>(20, 0x808081)));
  const test::SearchCost cost = test::ImageSearchCost(screen, picture, nullptr);
  EXPECT_TRUE(cost.failure.empty()) << cost.failure;
  EXPECT_GE(cost.search, 46 * 37);
  EXPECT_EQ(cost.plain, 46 * 37);
  const test::SearchCost colour = test::ColorSearchCost(screen, 0x808081, nullptr);
  EXPECT_EQ(colour.search, 50 * 40);
  EXPECT_EQ(colour.plain, 50 * 40);
}

// Patterned screens from a few colours, where near matches are many: pictures
// cut from them with a few pixels changed, at every kind of tolerance.
TEST_P(EveryFlavour, RandomPatternedScreensCostAtMostTwiceThePlainScan) {
  std::mt19937 random(29);
  const auto draw = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> input;
    input.push_back(static_cast<uint8_t>(draw(0, 255)));
    input.push_back(static_cast<uint8_t>(draw(0, 3) == 0 ? draw(0, 255) : draw(0, 40)));
    for (int k = 0; k < 6; ++k) input.push_back(static_cast<uint8_t>(draw(0, 255)));
    for (int k = 0; k < 3 * 8; ++k) input.push_back(static_cast<uint8_t>(draw(0, 255)));
    const int pattern = draw(1, 40);
    for (int k = 0; k < pattern; ++k) input.push_back(static_cast<uint8_t>(draw(0, 3)));
    const std::string failure = fuzz::CheckSearchCost(input.data(), input.size());
    ASSERT_TRUE(failure.empty()) << "round " << round << ": " << failure;
  }
}

// The search over rows filled on demand, on the bad cases at sizes where it
// samples the rows (and where it gives them to FindPicture), from the
// buffer's rows and from rows kept as 32-bit pixels: the same bound, its
// count taking in the work of gathering candidate positions (flat and
// near-flat screens, a screen whose counted pairs are not typical of it).
TEST(SearchInRowsFilledOnDemand, BadCasesCostAtMostTwiceThePlainScan) {
  for (const auto& [width, height, side, words] :
       {std::tuple{400, 300, 24, false}, std::tuple{330, 220, 17, true},
        std::tuple{300, 240, 40, true}}) {
    for (const test::BadCase& c : test::BadCases(width, height, side)) {
      if (c.picture.empty()) continue;
      TBDBitmapData screen;
      TBDBitmapData picture;
      ASSERT_TRUE(test::LoadPicture(screen, c.width, c.height, c.screen));
      ASSERT_TRUE(test::LoadPicture(picture, c.pictureWidth, c.pictureHeight, c.picture));
      const TBDTolerance tolerance{c.tolerance, c.tolerance, c.tolerance};
      const TBDTolerance* t = c.tolerance < 0 ? nullptr : &tolerance;
      TBDBitmapData searched;
      test::FillingRows rows(screen, searched, 0x5aa55a, words);
      const test::SearchCost cost = test::Measure(
          screen,
          [&](TPoint& got) { return searched.FindImageInRows(picture, t, rows, got.X, got.Y); },
          reference::FindImage(screen, picture, t),
          reference::PlainImageComparisons(screen, picture, t));
      EXPECT_TRUE(cost.failure.empty())
          << c.name << " at " << width << "x" << height << ": " << cost.failure;
      std::printf("  %-55s %dx%d%s: %s\n", c.name.c_str(), width, height,
                  words ? ", 32-bit rows" : "", cost.Text().c_str());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, EveryFlavour, ::testing::ValuesIn(test::FlavourNames()),
                         test::FlavourName);

// The seeds of the fuzz target and the inputs it once failed on
// (fuzz/corpus/search_cost), and those of the other targets too: the check
// must hold for any bytes. In the fastest flavour.
TEST(SearchCostCorpus, EverySeedHolds) {
  namespace fs = std::filesystem;
  int own = 0;
  for (const auto& folder : fs::directory_iterator(fs::path(BRELLIX_FUZZ_CORPUS))) {
    if (!folder.is_directory()) continue;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      std::ifstream file(entry.path(), std::ios::binary);
      const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                       std::istreambuf_iterator<char>());
      EXPECT_EQ(fuzz::CheckSearchCost(bytes.data(), bytes.size()), "")
          << folder.path().filename().string() << "/" << entry.path().filename().string();
      if (folder.path().filename() == "search_cost") ++own;
    }
  }
  EXPECT_GE(own, 5);
}

}  // namespace
}  // namespace brellix
