#!/usr/bin/env bash
# Prints the speed table: the searches on full-HD and 4K screenshots of real X
# programs, and the grab and the click tick on the live X display, each
# against the memory floor (reading the screenshot once) or the grab, with
# the plain scan of the same case, all from one run per screen size.
# Then brellix-find --repeat on the same files, for comparison. Last, on a
# second session of static programs (nothing moves), a click run of the real
# controller (brellix-runload) whose picture is absent: its processor share
# and the X server's at a 0.1 s interval, the same with a grab on every tick,
# and its resident size over 10,000 ticks that each grab and search (minutes
# at 4K).
#
# Usage: scripts/bench.sh [--sizes "1920x1080 3840x2160"] [--plain-bad] [--gnome] [--kde]
#   --plain-bad also times the plain scan of the bad cases (seconds at full
#   HD, minutes at 4K).
#   --gnome adds, on a headless GNOME session (scripts/gnomesession.sh), the
#   grab and the click tick through mutter's screen-cast stream against a
#   bare copy of the latest frame.
#   --kde adds, on a headless KWin session (scripts/kdesession.sh), the KDE
#   screen's click tick on a screen-cast stream at 1920x1080 and 3840x2160
#   (after a new picture, and on a still screen) against a bare copy of the
#   newest picture, and the tick of the screen KWin serves (kde-bench).
# The build goes to build-bench (Release). Not part of the tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [[ "${1:-}" == "--in-static-session" ]]; then
  # Inside scripts/xsession.sh, which started the X server: a screen on which
  # nothing moves, and the running controller on it.
  shift
  dir=$1
  build=$2
  server=$(pgrep -P "$PPID" -x Xvfb || true)
  apps=()
  xterm -geometry 110x36-8-40 -e sh -c 'ls -l /usr/bin | head -120; uname -a; exec sleep 900' &
  apps+=($!)
  xcalc -geometry 240x320-560-60 &
  apps+=($!)
  xlogo -geometry 160x160+500+40 &
  apps+=($!)
  trap 'kill "${apps[@]}" 2>/dev/null || true' EXIT
  for class in XTerm XCalc XLogo; do
    xdotool search --sync --onlyvisible --class "$class" >/dev/null 2>&1 || true
  done
  sleep 2
  run=("$build/bench/brellix-runload" --picture="$dir/absent.bmp" --server-pid="${server:-0}")
  echo "A click run on a static screen, picture absent, similar 100, interval 0.1 s,"
  echo "20 s (program_cpu and server_cpu: shares of one core):"
  echo "  damage information: $("${run[@]}" --interval=100 --seconds=20)"
  echo "  a grab every tick:  $("${run[@]}" --interval=100 --seconds=20 --no-damage)"
  echo "Resident size over 10,000 ticks, a grab and a search every tick, interval 1 ms:"
  echo "  $("${run[@]}" --interval=1 --ticks=10000 --no-damage)"
  exit 0
fi

if [[ "${1:-}" == "--in-session" ]]; then
  # Inside scripts/xsession.sh: real programs on the screen, a screenshot,
  # then the benchmark.
  shift
  dir=$1
  shift
  build=$1
  shift
  apps=()
  xterm -geometry 110x36-8-40 -e sh -c 'ls -l /usr/bin | head -120; uname -a; exec sleep 600' &
  apps+=($!)
  xterm -geometry 80x24+40+420 -fg navy -bg ivory -e sh -c 'dmesg 2>/dev/null | tail -30; ls -la /etc; exec sleep 600' &
  apps+=($!)
  xcalc -geometry 240x320-560-60 &
  apps+=($!)
  xclock -geometry 180x180+40+40 -update 1 &
  clock=$!
  apps+=($clock)
  xeyes -geometry 200x140+260+40 &
  apps+=($!)
  xlogo -geometry 160x160+500+40 &
  apps+=($!)
  trap 'kill "${apps[@]}" 2>/dev/null || true' EXIT
  # Every program shows a window before the grab.
  for class in XTerm XCalc XClock XEyes XLogo; do
    xdotool search --sync --onlyvisible --class "$class" >/dev/null 2>&1 || true
  done
  # Repetitions of all cases interleaved at random, so that a spell of other
  # work on the machine does not fall on one case alone. On a loaded machine
  # a program may not have painted yet when the screenshot is taken, so that
  # no picture qualifies (exit 2 before any timing): a later screenshot then
  # serves.
  for attempt in 1 2 3 4 5; do
    sleep "$attempt"
    import -window root -depth 8 -type TrueColor "BMP3:$dir/shot.bmp"
    # The clock is in the screenshot; on the live screen it would redraw
    # every second, and the static-screen tick rows need a screen that
    # stands still.
    kill "$clock" 2>/dev/null || true
    sleep 1
    status=0
    "$build/bench/brellix-bench" --shot="$dir/shot.bmp" --save="$dir" --x11 "$@" \
      --benchmark_repetitions=10 --benchmark_report_aggregates_only=true \
      --benchmark_enable_random_interleaving=true || status=$?
    [[ $status -eq 2 ]] || break
    echo "bench.sh: screenshot $attempt did not serve, taking another; the windows:" >&2
    xwininfo -root -children 2>&1 | grep -E '"' | sed 's/^/  /' >&2 || true
  done
  if [[ $status -ne 0 ]]; then
    cp "$dir/shot.bmp" "$build/failed-shot.bmp" 2>/dev/null &&
      echo "bench.sh: the last screenshot is kept as $build/failed-shot.bmp" >&2
    exit "$status"
  fi
  echo
  echo "brellix-find --repeat 20 --fresh on the live screen (search_us: the whole"
  echo "FindPicturePoint with the buffers kept, a grab every time; grab_us: the grab):"
  for similar in 100 90; do
    for picture in picture absent; do
      printf '  %-8s similar %-3s ' "$picture" "$similar"
      "$build/tools/brellix-find" --similar "$similar" --repeat 20 --fresh "$dir/$picture.bmp" \
        2>&1 >/dev/null | tr '\n' ' ' || true
      echo
    done
  done
  echo
  echo "brellix-find --repeat 20 on the same screenshot (search_us: the whole call, the"
  echo "screenshot searched where it lies; compare with the memory floor above):"
  for similar in 100 95 90; do
    for picture in picture absent; do
      printf '  %-8s similar %-3s ' "$picture" "$similar"
      "$build/tools/brellix-find" --similar "$similar" --repeat 20 "$dir/$picture.bmp" \
        "$dir/shot.bmp" 2>&1 >/dev/null | tr '\n' ' ' || true
      echo
    done
  done
  exit 0
fi

sizes="1920x1080 3840x2160"
extra=()
gnome=0
kde=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --sizes) sizes=$2; shift 2 ;;
    --plain-bad) extra+=(--plain-bad); shift ;;
    --gnome) gnome=1; shift ;;
    --kde) kde=1; shift ;;
    *) echo "usage: $0 [--sizes \"WxH ...\"] [--plain-bad] [--gnome] [--kde]" >&2; exit 2 ;;
  esac
done

"$root/scripts/setup.sh"
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRELLIX_TESTS=OFF >/dev/null
targets=(brellix-bench brellix-find brellix-runload)
[[ $gnome -eq 1 ]] && targets+=(gnome-bench)
[[ $kde -eq 1 ]] && targets+=(kde-bench)
cmake --build "$build" --target "${targets[@]}" >/dev/null

work=$(mktemp -d /tmp/brellix-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
for size in $sizes; do
  mkdir -p "$work/$size"
  echo "== $size"
  "$root/scripts/xsession.sh" --size "$size" "$root/scripts/bench.sh" --in-session \
    "$work/$size" "$build" "${extra[@]}" 2>&1 | grep -v '^xsession:'
  echo
  "$root/scripts/xsession.sh" --size "$size" "$root/scripts/bench.sh" --in-static-session \
    "$work/$size" "$build" 2>&1 | grep -v '^xsession:'
done
if [[ $gnome -eq 1 ]]; then
  echo "== GNOME 1920x1080 (mutter's screen-cast stream; floor: bare copy of the latest frame)"
  "$root/scripts/gnomesession.sh" "$build/bench/gnome-bench" --benchmark_repetitions=10 \
    --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true 2>&1 |
    grep -E '^BM_.*_(median|mean) '
fi
if [[ $kde -eq 1 ]]; then
  echo "== KDE (a screen-cast stream of the bench's own; floor: bare copy of the newest picture)"
  BRELLIX_KDE_TRUSTED="$build/bench/kde-bench" "$root/scripts/kdesession.sh" \
    "$build/bench/kde-bench" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true 2>&1 | grep -E '^BM_.*_(median|mean) '
fi
