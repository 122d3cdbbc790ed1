// One libFuzzer target: runs the check named by BRELLIX_FUZZ_CHECK on every
// input and stops with a crash (and the check's one-line reason) when it fails.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/FuzzChecks.h"

#ifndef BRELLIX_FUZZ_CHECK
#error "BRELLIX_FUZZ_CHECK names the check this target runs"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string failure = brellix::fuzz::BRELLIX_FUZZ_CHECK(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "check failed: %s\n", failure.c_str());
    __builtin_trap();
  }
  return 0;
}
