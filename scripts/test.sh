#!/usr/bin/env bash
# Installs what is missing, builds Brellix and runs every test: the extra
# stages in scripts/stages (in name order; the Wayland, GNOME, portal and KDE tests run
# in theirs, each in a session of its desktop), then the rest of the ctest
# suite on a virtual X session, then the stages from 80 on, which build and
# start Brellix in fresh Debian roots of their own. Its last line is ctest's
# summary, repeated.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/setup.sh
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
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"

# Runs the stages whose numbers are below 80 (early) or from 80 on (late).
run_stages() {
  local stage name
  for stage in scripts/stages/*.sh; do
    [[ -e "$stage" ]] || continue
    name=$(basename "$stage")
    if { [[ "$1" == early ]] && [[ "$name" < 80 ]]; } ||
      { [[ "$1" == late ]] && ! [[ "$name" < 80 ]]; }; then
      echo "== stage $name"
      bash "$stage"
    fi
  done
}

run_stages early

echo "== tests"
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
scripts/xsession.sh ctest --test-dir build --output-on-failure -j"$jobs" -LE '^(wayland|gnome|kde|portal)$' |
  tee "$summary"

run_stages late
grep -E '^[0-9]+% tests passed' "$summary"
