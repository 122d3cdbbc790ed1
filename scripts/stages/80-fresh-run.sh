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
for suite in bookworm trixie; do
  started=$SECONDS
  scripts/xsession.sh --no-tray scripts/freshwindow.sh "$suite" ./scripts/run.sh
  echo "fresh-run: $suite took $((SECONDS - started)) s"
done
