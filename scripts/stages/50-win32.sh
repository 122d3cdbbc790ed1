#!/usr/bin/env bash
# The Windows side: cross-builds the Qt-free core, the Win32 desktop services,
# brellix-find.exe, the win32 tests and the unit tests that need no Qt with
# mingw-w64 in build-win32, then runs those tests under wine on a virtual X
# session, in a fresh wine prefix that is thrown away afterwards. Fails when
# the build or any test fails. BRELLIX_CTEST_ARGS adds ctest arguments
# (BRELLIX_CTEST_ARGS="-R win32_find" runs one test).
set -euo pipefail
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

if [[ "${1:-}" == "--in-session" ]]; then
  # Inside the X session: bring the prefix up once (the slow part of wine's
  # first start), keep one wineserver for every test, then stop it.
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  trap 'wineserver -k 2>/dev/null || true' EXIT
  # One persistent wineserver for the start and every test; wineboot
  # complains about the 32-bit half that is not installed: 64-bit
  # programs do not need it.
  wineserver -p
  wineboot -i >/dev/null 2>&1 || true
  # Wine closes an unused desktop after a few seconds and reopening it costs
  # many more: hold it open until the wineserver is stopped.
  wine build-win32/tests/win32/win32_desktop_holder.exe &
  ctest --test-dir build-win32 -L '^(unit|win32)$' --output-on-failure --no-tests=error \
    ${BRELLIX_CTEST_ARGS:-}
  exit
fi

started=$SECONDS
jobs=$(nproc)
cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-win32 -j"$jobs"
built=$SECONDS

WINEPREFIX=$(mktemp -d /tmp/brellix-wine.XXXXXX)
export WINEPREFIX
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

scripts/xsession.sh bash "$self" --in-session
echo "win32: build $((built - started)) s, wine tests $((SECONDS - built)) s"
