#!/usr/bin/env bash
# Runs a command inside a fresh wine desktop: a virtual X session
# (scripts/xsession.sh: Xvfb, openbox, a tray), a fresh wine prefix that is
# thrown away afterwards, one wineserver kept for the whole command, and
# BUILD/tests/win32/win32_desktop_holder.exe holding wine's desktop open. The
# command's exit status is returned.
#
# Usage: scripts/winesession.sh BUILD_DIR command [args...]
#
# The command may call `wineserver -k` to restart wine with changed settings
# (the tests at other DPI do); it then starts the holder again itself.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [[ "${1:-}" == "--in-session" ]]; then
  shift
  build=$1
  shift
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  trap 'wineserver -k 2>/dev/null || true' EXIT
  # One persistent wineserver for the start and the whole command; wineboot
  # complains about the 32-bit half that is not installed: 64-bit programs
  # do not need it.
  wineserver -p
  wineboot -i >/dev/null 2>&1 || true
  # Wine closes an unused desktop a few seconds after its last program ends,
  # and reopening it costs many more: hold it open until the wineserver stops.
  export BRELLIX_DESKTOP_HOLDER=$build/tests/win32/win32_desktop_holder.exe
  wine "$BRELLIX_DESKTOP_HOLDER" &
  "$@"
  exit
fi

[[ $# -ge 2 ]] || { echo "usage: $0 BUILD_DIR command [args...]" >&2; exit 2; }
build=$(cd "$1" && pwd)
shift
WINEPREFIX=$(mktemp -d /tmp/brellix-wine.XXXXXX)
export WINEPREFIX
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
"$root/scripts/xsession.sh" bash "$root/scripts/winesession.sh" --in-session "$build" "$@"
