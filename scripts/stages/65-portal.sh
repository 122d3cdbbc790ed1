#!/usr/bin/env bash
# brellix-stage: desktop
# The desktop portal (label portal): the test labelled portal inside one
# fresh headless gnome-shell session of `scripts/gnomesession.sh --shell`,
# where xdg-desktop-portal offers RemoteDesktop version 2 (restore tokens).
# Elsewhere (Debian 12: xdg-desktop-portal 1.16, RemoteDesktop version 1)
# it says in one line that it was skipped and why. Needs the build in
# build/. BRELLIX_CTEST_ARGS adds ctest arguments.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

# xdg-desktop-portal 1.18 brought RemoteDesktop version 2.
portal_version=$(dpkg-query -W -f='${Version}' xdg-desktop-portal 2>/dev/null || true)
if [[ -z "$portal_version" ]] || ! dpkg --compare-versions "$portal_version" ge 1.18; then
  found=${portal_version:+xdg-desktop-portal $portal_version has no RemoteDesktop version 2 (restore tokens)}
  echo "65-portal: skipped: ${found:-xdg-desktop-portal is not installed}; the portal test needs 1.18 or later (Debian 13)"
  exit 0
fi
for tool in gnome-shell xdg-dbus-proxy /usr/libexec/xdg-desktop-portal-gnome; do
  command -v "$tool" >/dev/null || {
    echo "65-portal: $tool is missing (scripts/setup.sh portal)" >&2
    exit 1
  }
done
scripts/gnomesession.sh --shell ctest --test-dir build -L '^portal$' --output-on-failure \
  --no-tests=error ${BRELLIX_CTEST_ARGS:-}
