#!/usr/bin/env bash
# brellix-stage: desktop
# GNOME's desktop services: the tests labelled gnome, run inside one fresh
# headless GNOME session (mutter, PipeWire, a private session bus) of
# scripts/gnomesession.sh. Needs the build in build/. BRELLIX_CTEST_ARGS adds
# ctest arguments.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
scripts/gnomesession.sh ctest --test-dir build -L '^gnome$' --output-on-failure --no-tests=error \
  ${BRELLIX_CTEST_ARGS:-}
