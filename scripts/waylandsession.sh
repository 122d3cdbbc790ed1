#!/usr/bin/env bash
# Runs a command inside a fresh headless Wayland session: sway on its headless
# backend with one 1920x1080 output, rendered in software, with no input
# devices of its own (input comes from virtual pointers). A test places its
# windows exactly with rules of its own, given before the window maps:
#   swaymsg 'for_window [app_id="NAME"] "floating enable, move absolute position X Y"'
#
# sway refuses to run as root: as root it runs as the unprivileged user
# nobody, in a runtime directory that the command (root) can reach too. The
# command sees WAYLAND_DISPLAY and SWAYSOCK (full socket paths) and a fresh
# XDG_RUNTIME_DIR of its own; DISPLAY is unset.
# sway is stopped when the command ends, whatever its outcome, and the
# command's exit status is returned.
#
# Usage: scripts/waylandsession.sh command [args...]
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib/session-dir.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/session-dir.sh"
[[ $# -gt 0 ]] || { echo "usage: $0 command..." >&2; exit 2; }

session_dir=$(mktemp -d /tmp/brellix-wsession.XXXXXX)
chmod 755 "$session_dir"
runtime="$session_dir/runtime"
mkdir -m 700 "$runtime"
as_sway=()
if [[ $(id -u) -eq 0 ]]; then
  chown 65534:65534 "$runtime"
  as_sway=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

config="$session_dir/sway.conf"
{
  echo "output HEADLESS-1 resolution 1920x1080 position 0 0 scale 1 bg #204060 solid_color"
  echo "xwayland disable"
  echo "default_border none"
  echo "default_floating_border none"
  echo "focus_follows_mouse no"
  # Rendered in software, the pointer is part of every picture of the
  # output; hidden after a short stillness, it stays out of the grabs.
  echo "seat * hide_cursor 300"
} >"$config"
chmod 644 "$config"

sway_pid=
cleanup() {
  if [[ -n "$sway_pid" ]]; then
    kill "$sway_pid" 2>/dev/null || true
    wait "$sway_pid" 2>/dev/null || true
  fi
  remove_session_dir "$session_dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

unset DISPLAY WAYLAND_DISPLAY SWAYSOCK
env -i PATH="$PATH" HOME=/nonexistent XDG_RUNTIME_DIR="$runtime" \
  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  "${as_sway[@]}" sway --config "$config" >"$session_dir/sway.log" 2>&1 &
sway_pid=$!

socket=
for _ in $(seq 1 100); do
  socket=$(find "$runtime" -maxdepth 1 -name 'wayland-*' -type s -printf '%f\n' 2>/dev/null | head -n1)
  ipc=$(find "$runtime" -maxdepth 1 -name 'sway-ipc.*.sock' -type s -print 2>/dev/null | head -n1)
  [[ -n "$socket" && -n "$ipc" ]] && break
  kill -0 "$sway_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ -z "$socket" || -z "${ipc:-}" ]]; then
  echo "waylandsession: sway did not start" >&2
  cat "$session_dir/sway.log" >&2
  exit 1
fi
# The command reaches sway's sockets by their full paths and keeps a runtime
# directory of its own, owned by its user as programs expect.
client_runtime="$session_dir/client"
mkdir -m 700 "$client_runtime"
export XDG_RUNTIME_DIR="$client_runtime" WAYLAND_DISPLAY="$runtime/$socket" SWAYSOCK="$ipc"
swaymsg -t get_outputs >/dev/null || { echo "waylandsession: sway does not answer" >&2; exit 1; }

echo "waylandsession: WAYLAND_DISPLAY=$WAYLAND_DISPLAY 1920x1080" >&2
status=0
"$@" || status=$?
exit "$status"
