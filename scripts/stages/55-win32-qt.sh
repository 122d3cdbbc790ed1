#!/usr/bin/env bash
# The Windows program: brellix.exe (a window program) and brellix-find.exe,
# built static against the Qt for Windows that scripts/qt-windows.sh keeps in
# /var/cache/brellix-qt-windows, then brellix.exe tested under wine on a
# virtual X session, in a fresh wine prefix thrown away afterwards. It also
# makes the installer (cpack -G NSIS) and the zip beside it, and checks that
# the zip holds both programs; the installer itself is a 32-bit program that
# the 64-bit-only wine here cannot run.
#
# A cold Qt build takes 25-45 minutes on two cores, more than this stage may
# add to CI's time on a fresh machine. So on a cache miss the stage does not
# build Qt: it says so and passes, unless BRELLIX_QT_WINDOWS_BUILD=1 asks for
# the build (scripts/qt-windows.sh run once does the same). With the cache it
# adds a few minutes. BRELLIX_CTEST_ARGS adds ctest arguments.
set -euo pipefail
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

if [[ "${1:-}" == "--in-session" ]]; then
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  trap 'wineserver -k 2>/dev/null || true' EXIT
  wineserver -p
  wineboot -i >/dev/null 2>&1 || true
  # Wine closes an unused desktop after a few seconds: hold it open.
  wine build-win32-qt/tests/win32/win32_desktop_holder.exe &
  ctest --test-dir build-win32-qt -R '^win32_program_test$' --output-on-failure --no-tests=error \
    ${BRELLIX_CTEST_ARGS:-}
  exit
fi

started=$SECONDS
if ! scripts/qt-windows.sh --check; then
  if [[ "${BRELLIX_QT_WINDOWS_BUILD:-}" != 1 ]]; then
    echo "win32-qt: SKIPPED: no Qt for Windows in the cache ($(scripts/qt-windows.sh --prefix))."
    echo "win32-qt: building it takes 25-45 minutes, too long for this run; run"
    echo "win32-qt: scripts/qt-windows.sh once (or set BRELLIX_QT_WINDOWS_BUILD=1) to enable this stage."
    exit 0
  fi
fi
qt=$(scripts/qt-windows.sh)
qt_ready=$SECONDS

if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
else
  launcher=()
fi
# -O2, as the other builds: at -O3 mingw's GCC 12 gives a false -Wrestrict
# warning inside std::string's operator+ (GCC bug 105329).
cmake -S . -B build-win32-qt -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
  -DBRELLIX_WITH_QT=ON -DBRELLIX_BENCH=OFF >/dev/null
# Free of warnings: a warning fails the stage.
log=$(mktemp /tmp/brellix-win32-qt.XXXXXX)
trap 'rm -f "$log"' EXIT
cmake --build build-win32-qt -j"$(nproc)" --target brellix brellix-find win32_desktop_holder | tee "$log"
if grep -q 'warning:' "$log"; then
  echo "win32-qt: the build has warnings" >&2
  exit 1
fi
# Self-contained: the programs import only Windows' own DLLs.
for exe in build-win32-qt/app/brellix.exe build-win32-qt/tools/brellix-find.exe; do
  foreign=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\tDLL Name: //p' |
    grep -viE '^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|imm32|winmm|ws2_32|uxtheme|dwmapi|shlwapi|version|netapi32|userenv|uuid|setupapi|wtsapi32|iphlpapi|dnsapi|secur32|crypt32|bcrypt|mpr|msvcrt|authz|d3d9|d3d11|dxgi|dwrite|shcore|winhttp|winspool|comctl32|rpcrt4|ntdll|api-ms-win-.*)\.dll$' || true)
  if [[ -n "$foreign" ]]; then
    echo "win32-qt: $exe needs DLLs that Windows does not have: $foreign" >&2
    exit 1
  fi
done
# The installer and the zip beside it (makensis from Debian's nsis).
rm -f build-win32-qt/brellix-*-win64.*
(cd build-win32-qt && cpack -G "NSIS;ZIP" >/dev/null)
ls build-win32-qt/brellix-*-win64.exe
python3 - build-win32-qt/brellix-*-win64.zip <<'PY'
import sys, zipfile
names = {name.split("/", 1)[1] for name in zipfile.ZipFile(sys.argv[1]).namelist()}
missing = {"bin/brellix.exe", "bin/brellix-find.exe"} - names
if missing:
    sys.exit(f"win32-qt: the zip lacks {sorted(missing)}")
print(f"win32-qt: {sys.argv[1]} holds both programs")
PY
built=$SECONDS

WINEPREFIX=$(mktemp -d /tmp/brellix-wine.XXXXXX)
export WINEPREFIX
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX" "$log"
}
trap cleanup EXIT
scripts/xsession.sh bash "$self" --in-session
echo "win32-qt: Qt $((qt_ready - started)) s, programs $((built - qt_ready)) s, wine tests $((SECONDS - built)) s"
