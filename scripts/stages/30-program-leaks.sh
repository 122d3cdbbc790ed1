#!/usr/bin/env bash
# Runs the whole program, built with AddressSanitizer and LeakSanitizer, on a
# private X session through a picture capture, two counted runs and EXIT
# (the `leak` test). A leak that the suppression file does not name as a
# system library's, or any sanitizer report, fails the stage. The sanitizer
# build directory of the test stage is reused; it is made here when missing.
# BRELLIX_ASAN_BUILD names another build directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

build=${BRELLIX_ASAN_BUILD:-build-asan}
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRELLIX_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target brellix reliability_leak

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" -L leak --no-tests=error --output-on-failure
