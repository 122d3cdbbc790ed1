#!/usr/bin/env bash
# The Windows side: cross-builds the Qt-free core, the Win32 desktop services,
# brellix-find.exe, the win32 tests and the unit tests that need no Qt with
# mingw-w64 in build-win32, then runs those tests under wine on a virtual X
# session, in a fresh wine prefix that is thrown away afterwards
# (scripts/winesession.sh). Fails when the build or any test fails. BRELLIX_CTEST_ARGS adds ctest arguments
# (BRELLIX_CTEST_ARGS="-R win32_find" runs one test).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

started=$SECONDS
jobs=$(nproc)
cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-win32 -j"$jobs"
built=$SECONDS

scripts/winesession.sh build-win32 \
  ctest --test-dir build-win32 -L '^(unit|win32)$' --output-on-failure --no-tests=error \
  ${BRELLIX_CTEST_ARGS:-}
echo "win32: build $((built - started)) s, wine tests $((SECONDS - built)) s"
