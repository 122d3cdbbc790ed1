#!/usr/bin/env bash
# brellix-stage: desktop
# The Wayland tests: each brings its own session (headless sway through
# scripts/waylandsession.sh, or the X test session with a headless weston),
# so they run outside the shared X session of the main ctest run.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
ctest --test-dir build -L wayland --output-on-failure
