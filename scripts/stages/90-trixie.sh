#!/usr/bin/env bash
# The desktops on Debian 13 (trixie): Qt 6.8, GCC 14, sway 1.10, mutter 48 and
# KWin 6. In one fresh minimal trixie root (scripts/freshroot.sh) it runs
# `scripts/test.sh --desktops`: installs what building and testing need with
# scripts/setup.sh, builds the program and its tests (no benchmarks; no
# sanitizers, fuzzing or Windows build, which the Debian 12 stages cover), runs
# every stage marked `# brellix-stage: desktop` (Wayland, GNOME, KDE, ...) and
# the ctest suite on a virtual X session. The root's X servers get a folder of
# sockets of their own, so they never touch this machine's displays.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

if [[ $(id -u) -ne 0 ]]; then
  echo "trixie: fresh roots need root (debootstrap, chroot, mount); stage not run"
  exit 0
fi
started=$SECONDS
# A mount namespace of the command's own: the tmpfs over /tmp/.X11-unix lives
# and ends with it (the root's / is no mount point: propagation is set on the
# socket folder's own bind).
scripts/freshroot.sh trixie unshare --mount --propagation unchanged bash -c \
  'mount --make-private /tmp/.X11-unix && mount -t tmpfs -o mode=1777 brellix-x11 /tmp/.X11-unix &&
    exec ./scripts/test.sh --desktops'
echo "trixie: took $((SECONDS - started)) s"
