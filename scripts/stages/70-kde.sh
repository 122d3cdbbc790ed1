#!/usr/bin/env bash
# KDE Plasma's desktop services: the tests labelled kde, run inside one fresh
# headless KWin session of scripts/kdesession.sh, in which the test program,
# KWin's screenshot taker and brellix-find are trusted as installed programs
# are. Needs the build in build/. BRELLIX_CTEST_ARGS adds ctest arguments.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
export BRELLIX_KDE_TRUSTED="$root/build/tests/kde/kde_services_test $root/build/tests/kde/kde_screenshot $root/build/tools/brellix-find"
scripts/kdesession.sh ctest --test-dir build -L '^kde$' --output-on-failure --no-tests=error \
  ${BRELLIX_CTEST_ARGS:-}
