#!/usr/bin/env bash
# brellix.exe under wine, used as a Windows user uses it: its version from the
# command line, its main window on the desktop, and the commands a later start
# hands to it through the named pipe (--start, --stop, --show, --quit), its
# About box and its EXIT button.
# Needs wine, an X display with a window manager and xdotool; the caller
# (scripts/stages/55-win32-qt.sh) brings up the session and the wine prefix.
#
# Usage: win32_program_test.sh BRELLIX_EXE
set -uo pipefail
exe=$1
title='Brellix 2.2'
failures=0
program=

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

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

# Waits up to 60 s for a visible top-level window with exactly this title.
window_of() {
  local id
  for _ in $(seq 1 600); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

cleanup() {
  [[ -n "$program" ]] && kill "$program" 2>/dev/null
  wait 2>/dev/null
}
trap cleanup EXIT

# The version on the standard output, as "brellix --version" prints it.
run --version
[[ $status -eq 0 && "$out" == "$title" ]] && pass "--version" ||
  fail "--version: status $status, output '$out', errors '$err'"

# A command with no program running says so and fails.
run --stop
[[ $status -eq 1 && "$err" == *"no Brellix is running"* ]] && pass "--stop with nothing running" ||
  fail "--stop with nothing running: status $status, errors '$err'"

# The program: its main window comes up with its title and a real size, and
# shows more than a blank face.
wine "$exe" >/dev/null 2>&1 &
program=$!
if main=$(window_of "$title"); then
  pass "main window '$title' shown"
  eval "$(xdotool getwindowgeometry --shell "$main")"
  ((WIDTH >= 300 && HEIGHT >= 150)) && pass "main window ${WIDTH}x${HEIGHT}" ||
    fail "main window too small: ${WIDTH}x${HEIGHT}"
  # Drawn soon after it is mapped: wait for more than a blank face.
  shot=$(mktemp --suffix=.png)
  colours=0
  for _ in $(seq 1 20); do
    import -window "$main" "$shot" 2>/dev/null && colours=$(convert "$shot" -format %k info:)
    ((colours >= 16)) && break
    sleep 0.5
  done
  ((colours >= 16)) && pass "main window drawn ($colours colours)" ||
    fail "main window looks blank ($colours colours)"
  rm -f "$shot"
else
  fail "no window '$title' within 60 s"
fi

# A plain second start hands over to the running program and ends. The
# program first finishes its start (wine on a busy machine is slow to serve
# the pipe while the window is still being set up).
sleep 3
run
[[ $status -eq 0 ]] && pass "second start hands over" || fail "second start: status $status, '$err'"
kill -0 "$program" 2>/dev/null || fail "the first program ended after the second start"

# --start reaches it: with no picture captured the window says so in a
# message box, which Enter closes. Then --stop and --show.
run --start
[[ $status -eq 0 ]] && pass "--start" || fail "--start: status $status, errors '$err'"
if box=$(window_of Brellix); then
  pass "--start without a picture: message box"
  xdotool windowactivate --sync "$box" 2>/dev/null
  xdotool key Return
  for _ in $(seq 1 100); do
    xdotool search --onlyvisible --name '^Brellix$' >/dev/null 2>&1 || break
    sleep 0.1
  done
  xdotool search --onlyvisible --name '^Brellix$' >/dev/null 2>&1 && fail "message box still open"
  sleep 1
else
  fail "--start without a picture: no message box"
fi
run --stop
[[ $status -eq 0 ]] && pass "--stop" || fail "--stop: status $status, errors '$err'"
run --show
[[ $status -eq 0 ]] && pass "--show" || fail "--show: status $status, errors '$err'"

# --quit ends the running program, with status 0, and its window goes.
run --quit
[[ $status -eq 0 ]] && pass "--quit accepted" || fail "--quit: status $status, errors '$err'"
ended=0
for _ in $(seq 1 300); do
  kill -0 "$program" 2>/dev/null || { ended=1; break; }
  sleep 0.1
done
if [[ $ended -eq 1 ]]; then
  wait "$program"
  code=$?
  program=
  [[ $code -eq 0 ]] && pass "program ended by --quit" || fail "program ended with status $code"
else
  fail "program still running 30 s after --quit"
fi
xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1 && fail "main window still there"

# Started anew: the About box from the menu bar (Alt, then Right from "File"
# to "About", Enter), closed with Esc, then EXIT (Alt+E) ends the program.
wine "$exe" >/dev/null 2>&1 &
program=$!
if main=$(window_of "$title"); then
  xdotool windowactivate --sync "$main" 2>/dev/null
  sleep 1
  xdotool key alt
  sleep 0.5
  xdotool key Right
  sleep 0.5
  xdotool key Return
  if about=$(window_of "About Brellix"); then
    pass "About box shown"
    xdotool windowactivate --sync "$about" 2>/dev/null
    xdotool key Escape
    for _ in $(seq 1 100); do
      xdotool search --onlyvisible --name '^About Brellix$' >/dev/null 2>&1 || break
      sleep 0.1
    done
    xdotool search --onlyvisible --name '^About Brellix$' >/dev/null 2>&1 &&
      fail "About box still open after Esc" || pass "About box closed with Esc"
  else
    fail "no About box after Alt, Right, Enter"
  fi
  xdotool windowactivate --sync "$main" 2>/dev/null
  sleep 0.5
  xdotool key alt+e
  ended=0
  for _ in $(seq 1 300); do
    kill -0 "$program" 2>/dev/null || { ended=1; break; }
    sleep 0.1
  done
  if [[ $ended -eq 1 ]]; then
    wait "$program"
    code=$?
    program=
    [[ $code -eq 0 ]] && pass "EXIT ends the program" || fail "EXIT: program ended with status $code"
  else
    fail "program still running 30 s after EXIT (Alt+E)"
  fi
else
  fail "no window '$title' on the second start within 60 s"
fi

[[ $failures -eq 0 ]] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "all checks passed"
