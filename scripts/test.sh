#!/usr/bin/env bash
# Installs what is missing, builds Brellix and runs every test: the extra
# stages in scripts/stages (in name order; the Wayland, GNOME and KDE tests run
# in theirs, each in a session of its desktop), then the rest of the ctest
# suite on a virtual X session. Its last line is ctest's summary.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/setup.sh
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"

for stage in scripts/stages/*.sh; do
  [[ -e "$stage" ]] || continue
  echo "== stage $(basename "$stage")"
  bash "$stage"
done

echo "== tests"
scripts/xsession.sh ctest --test-dir build --output-on-failure -j"$jobs" -LE '^(wayland|gnome|kde)$'
