#!/usr/bin/env bash
# Runs a command inside a fresh headless KDE Plasma session: a private session
# bus, PipeWire with WirePlumber (for KWin's screen casts) and KWin on its
# virtual backend, Wayland only, with BRELLIX_KDE_OUTPUTS
# outputs (1 unless given) side by side from (0, 0), each of the logical size
# BRELLIX_KDE_SIZE (1920x1080 unless given) at the scale BRELLIX_KDE_SCALE (1
# unless given), the command seeing all three. The command sees DBUS_SESSION_BUS_ADDRESS, WAYLAND_DISPLAY and
# XDG_RUNTIME_DIR of the session; DISPLAY is unset. Every program of the
# session keeps its settings, caches and state in the session's own
# directory, never in the home directory.
#
# KWin serves its screenshot service and its fake input only to programs
# whose installed desktop entry asks for them. For tests, BRELLIX_KDE_TRUSTED
# lists executables (by full path, separated by spaces) that get brellix-find's
# own entry (data/org.example.Brellix.Find.desktop) with their path, as an
# installation would give them. KWin's permission checks stay on: the
# screenshot service and fake input reach only those programs.
#
# kwin_wayland's file capability cannot be used everywhere (containers say
# "Operation not permitted"): a plain copy of it runs here.
#
# Exits with status 77 (and runs no command) when KWin starts but offers no
# screenshots because it composites without OpenGL: KWin 6's virtual backend
# has OpenGL only on a DRM render node (/dev/dri/renderD*), which machines
# without a graphics device lack. KWin 5.27 renders with llvmpipe there.
# BRELLIX_KDE_NO_SCREENSHOTS=1 runs the command in such a session all the same.
#
# Usage: [BRELLIX_KDE_TRUSTED="..."] [BRELLIX_KDE_SIZE=WxH] [BRELLIX_KDE_SCALE=S]
#        [BRELLIX_KDE_OUTPUTS=N] scripts/kdesession.sh command [args...]
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib/session-dir.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/session-dir.sh"
[[ $# -gt 0 ]] || { echo "usage: $0 command..." >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
export BRELLIX_KDE_SIZE=${BRELLIX_KDE_SIZE:-1920x1080} BRELLIX_KDE_SCALE=${BRELLIX_KDE_SCALE:-1}
export BRELLIX_KDE_OUTPUTS=${BRELLIX_KDE_OUTPUTS:-1}
no_screenshots=77

session_dir=$(mktemp -d /tmp/brellix-ksession.XXXXXX)
runtime="$session_dir/runtime"
mkdir -m 700 "$runtime"
for dir in config cache data/applications state home; do mkdir -p "$session_dir/$dir"; done
export XDG_RUNTIME_DIR="$runtime" XDG_CONFIG_HOME="$session_dir/config"
export XDG_CACHE_HOME="$session_dir/cache" XDG_DATA_HOME="$session_dir/data"
export XDG_STATE_HOME="$session_dir/state" HOME="$session_dir/home"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM PIPEWIRE_REMOTE

n=0
for program in ${BRELLIX_KDE_TRUSTED:-}; do
  n=$((n + 1))
  sed "s|^Exec=.*|Exec=$program|" "$root/data/org.example.Brellix.Find.desktop" \
    >"$XDG_DATA_HOME/applications/brellix-trusted-$n.desktop"
done

# KWin finds a program's entry through KDE's application database, which KDE
# Frameworks 6 fills only from the desktop's application menu: Plasma brings
# one, a bare KWin does not. An entry of the session's takes in every entry.
mkdir -p "$XDG_CONFIG_HOME/menus"
cat >"$XDG_CONFIG_HOME/menus/applications.menu" <<'MENU'
<!DOCTYPE Menu PUBLIC "-//freedesktop//DTD Menu 1.0//EN"
  "http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd">
<Menu>
  <Name>Applications</Name>
  <DefaultAppDirs/>
  <Include><All/></Include>
</Menu>
MENU

pids=()
cleanup() {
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
  echo "kdesession: $1" >&2
  for log in "$session_dir"/*.log; do
    [[ -s "$log" ]] && { echo "--- $(basename "$log")" >&2; tail -n 30 "$log" >&2; }
  done
  exit 1
}

await() {
  local _
  for _ in $(seq 1 100); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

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

kwin=$(command -v kwin_wayland) || fail "kwin_wayland is not installed"
cp "$kwin" "$session_dir/kwin_wayland"
display=brellix-kwin
"$session_dir/kwin_wayland" --virtual --no-lockscreen --width "${BRELLIX_KDE_SIZE%x*}" \
  --height "${BRELLIX_KDE_SIZE#*x}" --scale "$BRELLIX_KDE_SCALE" \
  --output-count "$BRELLIX_KDE_OUTPUTS" --socket "$display" >"$session_dir/kwin.log" 2>&1 &
pids+=($!)
kwin_offers() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.kde.KWin.ScreenShot2 | grep -q 'boolean true' &&
    test -S "$runtime/$display"
}
if ! await kwin_offers; then
  # KWin 6 takes screenshots only when it composites with OpenGL, and its
  # virtual backend has OpenGL only on a DRM render node (/dev/dri/renderD*):
  # without one it runs with QPainter and offers no ScreenShot2 at all.
  if dbus-send --session --print-reply --dest=org.kde.KWin /KWin org.kde.KWin.supportInformation \
    2>/dev/null | grep -q 'Compositing Type: QPainter'; then
    node=$(compgen -G '/dev/dri/renderD*' | head -n1 || true)
    echo "kdesession: KWin runs but offers no screenshots: it composites with QPainter," \
      "not OpenGL (${node:-no DRM render node on this machine})" >&2
    [[ "${BRELLIX_KDE_NO_SCREENSHOTS:-}" == 1 ]] || exit "$no_screenshots"
  else
    fail "KWin did not start"
  fi
fi
export WAYLAND_DISPLAY="$display"

echo "kdesession: WAYLAND_DISPLAY=$WAYLAND_DISPLAY $BRELLIX_KDE_OUTPUTS x $BRELLIX_KDE_SIZE" \
  "at scale $BRELLIX_KDE_SCALE" >&2
status=0
"$@" || status=$?
exit "$status"
