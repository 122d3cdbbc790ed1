#!/usr/bin/env bash
# KDE Plasma's desktop services: the tests labelled kde, run inside one fresh
# headless KWin session of scripts/kdesession.sh, in which the test program
# and KWin's screenshot taker are trusted as installed programs are, and
# brellix-find is an installed one. Needs the build in build/.
# BRELLIX_CTEST_ARGS adds ctest arguments.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
# brellix-find as a user gets it: installed into a prefix on XDG_DATA_DIRS,
# trusted through its desktop entry exactly as installed.
installed=$(mktemp -d /tmp/brellix-kde-install.XXXXXX)
trap 'rm -rf "$installed"' EXIT
cmake --install build --prefix "$installed" >"$installed.log" 2>&1 ||
  { cat "$installed.log" >&2; exit 1; }
rm -f "$installed.log"
export XDG_DATA_DIRS="$installed/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
export BRELLIX_INSTALLED_FIND="$installed/bin/brellix-find"
export BRELLIX_KDE_TRUSTED="$root/build/tests/kde/kde_services_test $root/build/tests/kde/kde_screenshot"
scripts/kdesession.sh ctest --test-dir build -L '^kde$' --output-on-failure --no-tests=error \
  ${BRELLIX_CTEST_ARGS:-}
