#!/usr/bin/env bash
# Times the click tick on GNOME: in a headless GNOME session
# (scripts/gnomesession.sh), gnome-bench times the bare copy of the latest
# frame of mutter's screen-cast stream, the grab, the tick of a new finder
# (the latest frame kept, a search of the whole screen for an absent picture)
# and the tick of a kept finder on the still screen. Then a click run of the
# real controller (brellix-runload --native) whose picture is absent, on the
# still screen at a 0.1 s interval for 20 s: its processor share and
# mutter's, with the damage answers and with a grab on every tick.
#
# Usage: scripts/bench-gnome.sh [REPETITIONS]   (default 10; uses ./build)
# Not part of the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [[ "${1:-}" == "--in-session" ]]; then
  build=$2
  repetitions=$3
  dir=$(mktemp -d /tmp/brellix-gbench.XXXXXX)
  trap 'rm -rf "$dir"' EXIT
  echo "GNOME 1920x1080 (mutter's screen-cast stream), medians of $repetitions:"
  "$build/bench/gnome-bench" --benchmark_repetitions="$repetitions" \
    --benchmark_report_aggregates_only=true 2>&1 | grep -E '^BM_.*_median ' | sed 's/^/  /'
  # mutter's process: the one of this session's runtime directory.
  mutter_pid=0
  for pid in $(pgrep -x mutter); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR"; then
      mutter_pid=$pid
    fi
  done
  convert -size 32x32 xc: +noise Random -type TrueColor "BMP3:$dir/absent.bmp"
  run=("$build/bench/brellix-runload" --native --picture="$dir/absent.bmp" \
    --server-pid="$mutter_pid" --interval=100 --seconds=20)
  echo "A click run on the still screen, picture absent, interval 0.1 s, 20 s"
  echo "(program_cpu and server_cpu, the latter mutter's: shares of one core):"
  echo "  damage answers:    $("${run[@]}")"
  echo "  a grab every tick: $("${run[@]}" --no-damage)"
  exit 0
fi

repetitions=${1:-10}
cd "$root"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target gnome-bench brellix-runload >/dev/null
exec scripts/gnomesession.sh "$root/scripts/bench-gnome.sh" --in-session "$root/build" "$repetitions"
