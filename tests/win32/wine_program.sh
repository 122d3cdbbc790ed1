# shellcheck shell=bash disable=SC2034,SC2154
# (sourced: the callers read and set these variables)
# Helpers for the scripts that drive brellix.exe under wine from outside, as a
# Windows user does: they start it, find its windows on the X display, type
# and click with xdotool (real X input, which wine hands to its windows) and
# read the exit status. Sourced; `exe` names brellix.exe. Needs wine, xdotool,
# xwininfo and ImageMagick, inside scripts/winesession.sh.

title='Brellix 2.2'
failures=0
program=

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }
# Passes or fails on the status of the command given.
check() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
finish() {
  [[ $failures -eq 0 ]] || { echo "$failures check(s) failed" >&2; exit 1; }
  echo "all checks passed"
}

# Runs brellix.exe to its end; sets status, out and err.
run() {
  local errfile
  errfile=$(mktemp)
  out=$(timeout 60 wine "$exe" "$@" 2>"$errfile")
  status=$?
  out=${out//$'\r'/}
  err=$(grep -v '^[0-9a-f]*:\(fixme\|err\|warn\)' "$errfile" || true)
  rm -f "$errfile"
}
# Runs a command option and checks that it is taken (status 0).
command_taken() {
  run "$@"
  [[ $status -eq 0 ]] && pass "$*" || fail "$*: status $status, errors '$err'"
}

# Starts brellix.exe in the background, with these arguments; sets program.
start_program() {
  wine "$exe" "$@" >/dev/null 2>&1 &
  program=$!
}

# Waits up to `seconds` (default 60) for `test` to hold.
wait_for() {
  local seconds=${WAIT_SECONDS:-60}
  local i
  for ((i = 0; i < seconds * 10; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
# The same, with the time given: within SECONDS test...
within() {
  local WAIT_SECONDS=$1
  shift
  wait_for "$@"
}
visible() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
hidden() { ! visible "$1"; }

# Waits up to 60 s for a visible top-level window with exactly this title and
# prints its id.
window_of() {
  wait_for visible "$1" || return 1
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1
}

# The window's place and size on the screen: sets left, top, width, height.
geometry_of() {
  local info
  left=-1 top=-1 width=0 height=0
  # Without an id xwininfo would wait for a click on some window for ever.
  [[ -n "$1" ]] || return 1
  info=$(xwininfo -id "$1") || return 1
  left=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
  top=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
  width=$(sed -n 's/^ *Width: *//p' <<<"$info")
  height=$(sed -n 's/^ *Height: *//p' <<<"$info")
}

# Waits up to 30 s for the program to end and checks its exit status is 0.
program_ends() {
  local what=$1 code
  if within 30 eval '! kill -0 "$program" 2>/dev/null'; then
    wait "$program"
    code=$?
    program=
    [[ $code -eq 0 ]] && pass "$what" || fail "$what: the program ended with status $code"
  else
    fail "$what: the program is still running 30 s later"
  fi
}

# Brings a window to the front with the keyboard focus.
activate() {
  xdotool windowactivate --sync "$1" 2>/dev/null
  sleep 0.5
}

# Presses and releases a key combination while a wine window has the focus.
keys() {
  xdotool key "$@"
  sleep 0.5
}

cleanup_program() {
  [[ -n "$program" ]] || return 0
  kill "$program" 2>/dev/null
  wait "$program" 2>/dev/null
}
