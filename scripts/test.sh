#!/usr/bin/env bash
# Installs what is missing, builds Brellix and runs every test: the extra
# stages in scripts/stages (in name order; the Wayland, GNOME, portal and KDE
# tests run in theirs, each in a session of its desktop), then the rest of the
# ctest suite on a virtual X session, then the stages from 80 on, which build
# and test Brellix in fresh Debian roots of their own. Its last line is
# ctest's summary, repeated.
#
# Usage: scripts/test.sh [--desktops]
#   --desktops: only the desktops' tests. Installs what building and testing
#   need (no benchmarks, fuzzing, Windows cross build or packaging), builds
#   the program and its tests without the benchmarks, runs the stages marked
#   as desktop stages (a line `# brellix-stage: desktop` in the stage's
#   script: the Wayland, GNOME, portal and KDE sessions) and the ctest suite
#   on a virtual X session, without the Windows and package tests; all of
#   them run whichever fail, and the failures are named at the end. The
#   Debian 13 stage runs this in a fresh root.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

desktops=0
case "${1:-}" in
  "") ;;
  --desktops) desktops=1 ;;
  *)
    echo "usage: $0 [--desktops]" >&2
    exit 2
    ;;
esac

if [[ $desktops -eq 1 ]]; then
  # Every package list but those of the benchmarks, fuzzing, the Windows
  # cross build and the Debian package.
  lists=()
  for list in scripts/packages/*.txt; do
    list=$(basename "$list" .txt)
    case "$list" in
      bench | fuzz | win32 | package) ;;
      *) lists+=("$list") ;;
    esac
  done
  scripts/setup.sh "${lists[@]}"
  bench=OFF
  excluded='^(wayland|gnome|kde|portal|win32|package)$'
else
  scripts/setup.sh
  bench=ON
  excluded='^(wayland|gnome|kde|portal)$'
fi
jobs=$(nproc)
# ccache, where installed, makes a repeated run on the same machine compile
# only what changed (the fresh-root stages keep their own in /var/cache).
# CMake takes the launcher from the environment for every build folder it
# configures afresh, the stages' too; the base folder makes paths relative, so
# a clone in another folder hits the same entries.
if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRELLIX_BENCH=$bench >/dev/null
cmake --build build -j"$jobs"

# The stages of a set, in name order: early (numbers below 80), late (80 on)
# or desktop (those marked as desktop stages, whatever their numbers).
stages() {
  local stage name
  for stage in scripts/stages/*.sh; do
    [[ -e "$stage" ]] || continue
    name=$(basename "$stage")
    case "$1" in
      early) [[ "$name" < 80 ]] || continue ;;
      late) ! [[ "$name" < 80 ]] || continue ;;
      desktop) grep -qx '# brellix-stage: desktop' "$stage" || continue ;;
    esac
    echo "$stage"
  done
}
run_stages() {
  local stage
  for stage in $(stages "$1"); do
    echo "== stage $(basename "$stage")"
    bash "$stage"
  done
}

summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
if [[ $desktops -eq 0 ]]; then
  run_stages early
  echo "== tests"
  scripts/xsession.sh ctest --test-dir build --output-on-failure -j"$jobs" -LE "$excluded" |
    tee "$summary"
  run_stages late
  grep -E '^[0-9]+% tests passed' "$summary"
  exit 0
fi

# The desktops: every marked stage and the tests run, whichever fail; the
# failures are named at the end.
failed=()
for stage in $(stages desktop); do
  echo "== stage $(basename "$stage")"
  bash "$stage" || failed+=("stage $(basename "$stage")")
done
echo "== tests"
scripts/xsession.sh ctest --test-dir build --output-on-failure -j"$jobs" -LE "$excluded" |
  tee "$summary" || failed+=("tests")
grep -E '^[0-9]+% tests passed' "$summary" || true
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "desktops: failed: ${failed[*]}" >&2
  exit 1
fi
