#!/usr/bin/env bash
# Runs a command inside a fresh virtual X session: Xvfb on a free display
# (checked to be really up), openbox and a trayer tray, with a fresh
# XDG_RUNTIME_DIR. All three are stopped when the command ends, whatever its
# outcome, and the command's exit status is returned.
#
# Usage: scripts/xsession.sh [--size WIDTHxHEIGHT] [--no-tray] command [args...]
#   --no-tray: a desktop without a system tray (as GNOME by default).
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib/session-dir.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/session-dir.sh"

size=1920x1080
tray=1
while [[ $# -gt 0 ]]; do
  case "$1" in
    --size) size=$2; shift 2 ;;
    --no-tray) tray=0; shift ;;
    *) break ;;
  esac
done
[[ $# -gt 0 ]] || { echo "usage: $0 [--size WxH] [--no-tray] command..." >&2; exit 2; }

session_dir=$(mktemp -d /tmp/brellix-xsession.XXXXXX)
chmod 700 "$session_dir"
pids=()
cleanup() {
  local pid
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[i]}
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  remove_session_dir "$session_dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# -displayfd lets Xvfb pick a free display and tell us once it accepts clients.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp +extension RANDR +extension XTEST \
  3>"$session_dir/display" >"$session_dir/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  [[ -s "$session_dir/display" ]] && break
  kill -0 "${pids[0]}" 2>/dev/null || break
  sleep 0.1
done
display_number=$(tr -dc '0-9' <"$session_dir/display" || true)
if [[ -z "$display_number" ]]; then
  echo "xsession: Xvfb did not start" >&2
  cat "$session_dir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display_number"
export XDG_RUNTIME_DIR="$session_dir/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY
xdpyinfo >/dev/null || { echo "xsession: $DISPLAY does not answer" >&2; exit 1; }

openbox --sm-disable >"$session_dir/openbox.log" 2>&1 &
pids+=($!)
if [[ $tray -eq 1 ]]; then
  trayer --edge bottom --align right --widthtype request --height 24 --SetDockType true \
    --transparent false >"$session_dir/trayer.log" 2>&1 &
  pids+=($!)
fi
# Wait until the window manager and the tray own their selections.
for _ in $(seq 1 50); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
    { [[ $tray -eq 0 ]] || xdotool search --class trayer >/dev/null 2>&1; }; then
    break
  fi
  sleep 0.1
done

echo "xsession: DISPLAY=$DISPLAY ${size}$([[ $tray -eq 1 ]] || echo ', no tray')" >&2
status=0
"$@" || status=$?
exit "$status"
