#!/usr/bin/env bash
# Times the click tick of the Windows build under wine on the X test session
# (1920x1080): brellix-find.exe --repeat --fresh grabs the whole screen into
# the kept 32-bit DIB section (the bare grab: BitBlt) and searches it for a
# 32x32 picture that is not there and for one cut from the screen. wine
# offers no desktop duplication, so every tick grabs. Prints the medians in
# milliseconds.
#
# Usage: scripts/bench-win32.sh [REPEAT]   (default 20; uses ./build-win32)
# Not part of the tests.
set -euo pipefail
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [[ "${1:-}" == "--in-session" ]]; then
  repeat=$2
  dir=$3
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  apps=()
  trap 'kill "${apps[@]}" 2>/dev/null || true; wineserver -k 2>/dev/null || true' EXIT
  wineserver -p
  wineboot -i >/dev/null 2>&1 || true
  wine build-win32/tests/win32/win32_desktop_holder.exe &
  # Something on the screen to search through: xterm windows with text.
  xterm -geometry 110x36-8-40 -e sh -c 'ls -l /usr/bin | head -120; exec sleep 600' 2>/dev/null &
  apps+=($!)
  xterm -geometry 80x24+40+420 -e sh -c 'ls -la /etc; exec sleep 600' 2>/dev/null &
  apps+=($!)
  sleep 3
  import -window root -depth 8 -type TrueColor "BMP3:$dir/shot.bmp"
  convert "$dir/shot.bmp" -crop 32x32+1500+700 +repage -type TrueColor "BMP3:$dir/picture.bmp"
  convert -size 32x32 xc: +noise Random -type TrueColor "BMP3:$dir/absent.bmp"
  echo "Win32 tick under wine, 1920x1080, medians of $repeat (--fresh: a grab every tick)"
  for picture in absent picture; do
    wine build-win32/tools/brellix-find.exe --repeat "$repeat" --fresh "Z:$dir/$picture.bmp" \
      >"$dir/found" 2>"$dir/timing" || true
    grab_us=$(sed -n 's/^grab_us median=\([0-9]*\).*/\1/p' "$dir/timing")
    tick_us=$(sed -n 's/^search_us median=\([0-9]*\).*/\1/p' "$dir/timing")
    awk -v g="$grab_us" -v t="$tick_us" -v p="$picture" -v f="$(tr -d '\r' <"$dir/found")" 'BEGIN {
      printf "  %-8s (at %s): bare grab (BitBlt into the DIB) %7.2f ms, tick %7.2f ms, tick / grab = %.2f\n", p, f, g / 1000, t / 1000, t / g
    }'
  done
  exit 0
fi

repeat=${1:-20}
cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-win32 --target brellix-find win32_desktop_holder >/dev/null
WINEPREFIX=$(mktemp -d /tmp/brellix-wine.XXXXXX)
dir=$(mktemp -d /tmp/brellix-w32bench.XXXXXX)
export WINEPREFIX
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX" "$dir"' EXIT
scripts/xsession.sh bash "$self" --in-session "$repeat" "$dir" 2>&1 | grep -v '^xsession:'
