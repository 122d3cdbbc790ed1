#pragma once

// A test fixture that runs each of its tests once per kernel flavour of the
// searches the processor offers (portable, SSE2, AVX2), with the searches
// switched to it. Instantiate with:
//   INSTANTIATE_TEST_SUITE_P(Kernels, EveryFlavour, ::testing::ValuesIn(test::FlavourNames()),
//                            test::FlavourName);

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/SearchKernels.h"

namespace brellix::test {

inline std::vector<std::string> FlavourNames() {
  int count = 0;
  const search::Kernels* const* list = search::AvailableKernels(count);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.emplace_back(list[i]->name);
  return names;
}

inline std::string FlavourName(const ::testing::TestParamInfo<std::string>& info) {
  return info.param;
}

class EveryFlavour : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    int count = 0;
    const search::Kernels* const* list = search::AvailableKernels(count);
    for (int i = 0; i < count; ++i) {
      if (GetParam() == list[i]->name) m_kernels = list[i];
    }
    ASSERT_NE(m_kernels, nullptr);
    search::UseKernels(m_kernels);
  }
  void TearDown() override { search::UseKernels(nullptr); }

  const search::Kernels* m_kernels = nullptr;
};

}  // namespace brellix::test
