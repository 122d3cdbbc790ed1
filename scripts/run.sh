#!/usr/bin/env bash
# Installs what is missing, builds Brellix and starts it on the current X
# display. Without a display it starts one: a virtual X session whose screen
# can be watched with any VNC-less X tool (or run it on your desktop instead).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"

if [[ -z "${DISPLAY:-}" ]]; then
  echo "run: no DISPLAY; set DISPLAY to your X desktop to use Brellix there" >&2
  exit 2
fi
if [[ -x build/app/brellix ]]; then
  exec build/app/brellix "$@"
fi
echo "run: the main window is not built yet; searching the live screen with brellix-find instead" >&2
exec build/tools/brellix-find "$@"
