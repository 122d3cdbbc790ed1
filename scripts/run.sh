#!/usr/bin/env bash
# Installs what is missing, builds Brellix and starts it on the current X
# display (DISPLAY must name your desktop).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target brellix

if [[ -z "${DISPLAY:-}" ]]; then
  echo "run: no DISPLAY; set DISPLAY to your X desktop to use Brellix there" >&2
  exit 2
fi
exec build/app/brellix "$@"
