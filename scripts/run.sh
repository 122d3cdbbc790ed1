#!/usr/bin/env bash
# Installs what is missing, builds Brellix and starts it on the current
# desktop (DISPLAY or WAYLAND_DISPLAY must name it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target brellix

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run: no DISPLAY or WAYLAND_DISPLAY; set one to your desktop to use Brellix there" >&2
  exit 2
fi
exec build/app/brellix "$@"
