#!/usr/bin/env bash
# Runs a command inside a fresh headless GNOME session: a private session bus,
# PipeWire with WirePlumber, and mutter on its headless backend with one
# virtual 1920x1080 monitor, Wayland only. The command sees
# DBUS_SESSION_BUS_ADDRESS, WAYLAND_DISPLAY and XDG_RUNTIME_DIR of the
# session; DISPLAY is unset. Every program of the session keeps its
# settings, caches and state in the session's own directory, never in the
# home directory. The session is stopped when the command ends, whatever its
# outcome, and the command's exit status is returned.
#
# With --shell the compositor is headless gnome-shell (mutter with GNOME's
# shell on it, which draws the desktop portal's dialogs), and the session
# says it is GNOME (XDG_CURRENT_DESKTOP), so that the bus starts
# xdg-desktop-portal with its GNOME backend when a program asks for it.
#
# Usage: scripts/gnomesession.sh [--shell] command [args...]
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib/session-dir.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/session-dir.sh"
compositor=mutter
if [[ "${1:-}" == "--shell" ]]; then
  compositor=gnome-shell
  shift
fi
[[ $# -gt 0 ]] || { echo "usage: $0 [--shell] command..." >&2; exit 2; }

session_dir=$(mktemp -d /tmp/brellix-gsession.XXXXXX)
runtime="$session_dir/runtime"
mkdir -m 700 "$runtime"
for dir in config cache data state home; do mkdir -p "$session_dir/$dir"; done
export XDG_RUNTIME_DIR="$runtime" XDG_CONFIG_HOME="$session_dir/config"
export XDG_CACHE_HOME="$session_dir/cache" XDG_DATA_HOME="$session_dir/data"
export XDG_STATE_HOME="$session_dir/state" HOME="$session_dir/home"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS DBUS_SYSTEM_BUS_ADDRESS PIPEWIRE_REMOTE
unset XDG_CURRENT_DESKTOP XDG_SESSION_TYPE XDG_SESSION_DESKTOP
if [[ $compositor == gnome-shell ]]; then
  # Before the bus starts: what it starts (the portal) sees them too.
  export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland XDG_SESSION_DESKTOP=gnome
fi

pids=()
cleanup() {
  # The last started goes first: mutter, then WirePlumber, PipeWire, the bus.
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  remove_session_dir "$session_dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
  echo "gnomesession: $1" >&2
  for log in "$session_dir"/*.log; do
    [[ -s "$log" ]] && { echo "--- $(basename "$log")" >&2; tail -n 30 "$log" >&2; }
  done
  exit 1
}

# Waits up to five seconds (AWAIT_TENTHS tenths) for a condition (a command)
# to hold.
await() {
  local _
  for _ in $(seq 1 "${AWAIT_TENTHS:-50}"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# With --fork the bus leaves zombies behind: it runs in the foreground here.
dbus-daemon --session --nofork --nopidfile --address="unix:path=$runtime/bus" \
  >"$session_dir/dbus.log" 2>&1 &
pids+=($!)
export DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/bus"
await test -S "$runtime/bus" || fail "the session bus did not start"

pipewire >"$session_dir/pipewire.log" 2>&1 &
pids+=($!)
await test -S "$runtime/pipewire-0" || fail "PipeWire did not start"
wireplumber >"$session_dir/wireplumber.log" 2>&1 &
pids+=($!)
# Until WirePlumber has its default metadata, a new stream gets no frames.
has_default_metadata() { pw-cli ls Metadata | grep -q 'metadata.name = "default"'; }
await has_default_metadata || fail "WirePlumber did not start"

if [[ $compositor == gnome-shell ]]; then
  # gnome-shell asks logind on the system bus where systemd's state folder
  # exists, and stops where it cannot reach a system bus at all: an empty
  # bus of the session's own stands in for it (no logind, no machine's
  # services).
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$runtime/system_bus" \
    >"$session_dir/system-bus.log" 2>&1 &
  pids+=($!)
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$runtime/system_bus"
  await test -S "$runtime/system_bus" || fail "the stand-in system bus did not start"
fi
display=brellix-mutter
"$compositor" --headless --wayland --no-x11 --virtual-monitor 1920x1080 --wayland-display="$display" \
  >"$session_dir/$compositor.log" 2>&1 &
pids+=($!)
mutter_offers() {
  local name
  for name in org.gnome.Mutter.ScreenCast org.gnome.Mutter.RemoteDesktop; do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner "string:$name" | grep -q 'boolean true' || return 1
  done
  test -S "$runtime/$display"
}
# gnome-shell takes longer to come up than bare mutter.
AWAIT_TENTHS=300 await mutter_offers || fail "$compositor did not start"
export WAYLAND_DISPLAY="$display"

echo "gnomesession: WAYLAND_DISPLAY=$WAYLAND_DISPLAY 1920x1080" >&2
status=0
"$@" || status=$?
exit "$status"
