#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for 30 seconds on
# a copy of its seed corpus; a crash, a hang or a memory blow-up fails the
# stage. scripts/fuzz.sh runs them longer on demand.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
exec "$root/scripts/fuzz.sh" 30
