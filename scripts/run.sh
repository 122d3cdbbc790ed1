#!/usr/bin/env bash
# Installs what building and running Brellix needs (only that: no test,
# benchmark or cross-build tools), builds the program in build-run and starts
# it on the current desktop. DISPLAY or WAYLAND_DISPLAY must name it; that is checked
# before anything is installed or built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run: no DISPLAY or WAYLAND_DISPLAY; set one to your desktop to use Brellix there" >&2
  exit 2
fi

scripts/setup.sh base
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRELLIX_TESTS=OFF \
  -DBRELLIX_BENCH=OFF >/dev/null
cmake --build build-run -j"$(nproc)" --target brellix
exec build-run/app/brellix "$@"
