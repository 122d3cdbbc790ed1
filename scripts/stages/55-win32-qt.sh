#!/usr/bin/env bash
# The Windows program: brellix.exe (a window program) and brellix-find.exe,
# built static against the Qt for Windows that scripts/qt-windows.sh keeps in
# /var/cache/brellix-qt-windows, packed as the 64-bit installer and the zip
# (cpack), then tested under wine on a virtual X session
# (scripts/winesession.sh): the program as a user drives it, at three DPI,
# and the installer's silent install and uninstall.
#
# On a cache miss the stage first builds Qt for Windows: 23 minutes at -j2
# with a cold compiler cache on a fresh machine (see the README). With the
# cache the stage takes a few minutes. BRELLIX_CTEST_ARGS adds ctest
# arguments.
#
# BRELLIX_QT_WINDOWS_BUILD is the one switch for the cold build:
#   1 (the default)  build Qt for Windows when the cache misses;
#   0                skip the stage on a cache miss instead (it passes and
#                    says so), for a machine where half an hour is too much.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

qt_build=${BRELLIX_QT_WINDOWS_BUILD:-1}

started=$SECONDS
if ! scripts/qt-windows.sh --check; then
  if [[ "$qt_build" == 0 ]]; then
    echo "win32-qt: SKIPPED: no Qt for Windows in the cache ($(scripts/qt-windows.sh --prefix))"
    echo "win32-qt: and BRELLIX_QT_WINDOWS_BUILD is 0; scripts/qt-windows.sh builds it (about 25 minutes)."
    exit 0
  fi
  echo "win32-qt: no Qt for Windows in the cache: building it (about 25 minutes at -j2)"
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
cmake --build build-win32-qt -j"$(nproc)" \
  --target brellix brellix-find win32_desktop_holder win32_click_target | tee "$log"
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

scripts/winesession.sh build-win32-qt \
  ctest --test-dir build-win32-qt -R '^win32_(program|use|installer)_test$' --output-on-failure \
  --no-tests=error ${BRELLIX_CTEST_ARGS:-}
echo "win32-qt: Qt $((qt_ready - started)) s, programs and packages $((built - qt_ready)) s, wine tests $((SECONDS - built)) s"
