#!/usr/bin/env bash
# The README's first command on new machines: ./scripts/run.sh in a fresh
# minimal root of Debian 12 (bookworm) and of Debian 13 (trixie), each on its
# own virtual X display, until Brellix's main window shows. The roots, the
# downloaded packages and ccache are kept in /var/cache/brellix-roots, so a
# later run on the same machine is quicker.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

if [[ $(id -u) -ne 0 ]]; then
  echo "fresh-run: fresh roots need root (debootstrap, chroot, mount); stage not run"
  exit 0
fi
# Each root's output (package installs, the build) goes to a log, shown when it fails.
log=$(mktemp /tmp/brellix-fresh-run.XXXXXX)
trap 'rm -f "$log"' EXIT
for suite in bookworm trixie; do
  started=$SECONDS
  if ! scripts/xsession.sh --no-tray scripts/freshwindow.sh "$suite" ./scripts/run.sh >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "fresh-run: ./scripts/run.sh did not show the main window on $suite" >&2
    exit 1
  fi
  grep -E '^(freshwindow|freshroot: making|freshroot: .* root made)' "$log" || true
  echo "fresh-run: $suite took $((SECONDS - started)) s"
done
