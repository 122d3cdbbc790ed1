#!/usr/bin/env bash
# Times the click tick on Wayland: on headless sway (scripts/waylandsession.sh)
# with test windows on its 1920x1080 output, brellix-find --repeat --fresh
# grabs the whole output through the screen-capture protocol (the frame kept
# unconverted: the bare frame copy) and searches it for a 32x32 picture cut
# from a screenshot; the same without --fresh, where the still screen lets
# every repeat after the first ones keep the grab and the answer; in the same
# run grim captures the same output as many times (to a PPM file, its
# cheapest format, process start included). Prints the medians in
# milliseconds. Last, a click run of the real controller (brellix-runload
# --native) whose picture is absent, on the still screen at a 0.1 s
# interval for 20 s: its processor share and sway's, with the damage
# answers and with a grab on every tick.
#
# Usage: scripts/bench-wayland.sh [REPEAT]   (default 20; uses ./build)
# Not part of the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

if [[ "${1:-}" == "--in-session" ]]; then
  build=$2
  repeat=$3
  dir=$(mktemp -d /tmp/brellix-wbench.XXXXXX)
  pids=()
  trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$dir"' EXIT
  # Two gradient windows give the output something to search through; the
  # picture comes from the rows only the second one has.
  for place in "one 200 150 900 600" "two 1300 400 560 660"; do
    read -r name x y w h <<<"$place"
    swaymsg -q "for_window [app_id=\"^bench-$name\$\"] \"floating enable, move absolute position $x $y\""
    "$build/tests/wayland/wayland_target" "bench-$name" "$w" "$h" >/dev/null &
    pids+=($!)
  done
  sleep 2
  grim -t ppm "$dir/shot.ppm"
  convert "$dir/shot.ppm" -crop 32x32+1700+1000 +repage -type TrueColor "BMP3:$dir/picture.bmp"

  "$build/tools/brellix-find" --repeat "$repeat" --fresh "$dir/picture.bmp" >"$dir/found" \
    2>"$dir/timing"
  grab_us=$(sed -n 's/^grab_us median=\([0-9]*\).*/\1/p' "$dir/timing")
  tick_us=$(sed -n 's/^search_us median=\([0-9]*\).*/\1/p' "$dir/timing")
  search_us=$((tick_us - grab_us))
  "$build/tools/brellix-find" --repeat "$repeat" "$dir/picture.bmp" >/dev/null 2>"$dir/still"
  still_us=$(sed -n 's/^search_us median=\([0-9]*\).*/\1/p' "$dir/still")
  # A picture that is not there: the whole output searched on every tick.
  convert -size 32x32 xc: +noise Random -type TrueColor "BMP3:$dir/absent.bmp"
  "$build/tools/brellix-find" --repeat "$repeat" --fresh "$dir/absent.bmp" >/dev/null \
    2>"$dir/absent" || true
  absent_grab_us=$(sed -n 's/^grab_us median=\([0-9]*\).*/\1/p' "$dir/absent")
  absent_tick_us=$(sed -n 's/^search_us median=\([0-9]*\).*/\1/p' "$dir/absent")
  for _ in $(seq 1 "$repeat"); do
    start=$(date +%s%N)
    grim -t ppm "$dir/grim.ppm"
    echo $((($(date +%s%N) - start) / 1000))
  done | median >"$dir/grim_us"
  grim_us=$(cat "$dir/grim_us")

  awk -v g="$grab_us" -v s="$search_us" -v t="$tick_us" -v q="$still_us" -v r="$grim_us" \
    -v ag="$absent_grab_us" -v at="$absent_tick_us" -v f="$(cat "$dir/found")" -v n="$repeat" 'BEGIN {
    printf "Wayland tick on headless sway, 1920x1080, medians of %d (found at %s)\n", n, f
    printf "  bare frame copy (screencopy of the whole output, kept unconverted)  %8.2f ms\n", g / 1000
    printf "  search of the kept frame (32x32, exact)    %8.2f ms\n", s / 1000
    printf "  tick (grab + search)                       %8.2f ms  (tick / bare copy = %.2f)\n", t / 1000, t / g
    printf "  the same for an absent picture: bare copy %.2f ms, tick %.2f ms  (tick / bare copy = %.2f)\n", ag / 1000, at / 1000, at / ag
    printf "  tick on the still screen, damage kept       %8.3f ms\n", q / 1000
    printf "  grim -t ppm of the same output             %8.2f ms  (tick / grim = %.2f)\n", r / 1000, t / r
  }'

  # sway's process: its IPC socket is named after it.
  sway_pid=$(basename "$SWAYSOCK" | sed -n 's/^sway-ipc\.[0-9]*\.\([0-9]*\)\.sock$/\1/p')
  run=("$build/bench/brellix-runload" --native --picture="$dir/absent.bmp" \
    --server-pid="${sway_pid:-0}" --interval=100 --seconds=20)
  echo "A click run on the still screen, picture absent, interval 0.1 s, 20 s"
  echo "(program_cpu and server_cpu, the latter sway's: shares of one core):"
  echo "  damage answers:    $("${run[@]}")"
  echo "  a grab every tick: $("${run[@]}" --no-damage)"
  exit 0
fi

repeat=${1:-20}
cd "$root"
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target brellix-find brellix-runload wayland_target >/dev/null
exec scripts/waylandsession.sh "$root/scripts/bench-wayland.sh" --in-session "$root/build" "$repeat"
