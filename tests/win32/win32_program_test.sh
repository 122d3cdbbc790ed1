#!/usr/bin/env bash
# brellix.exe under wine, used as a Windows user uses it: its version from the
# command line, its main window on the desktop, and the commands a later start
# hands to it through the named pipe (--start, --stop, --show, --quit), its
# About box and its EXIT button.
# Runs inside scripts/winesession.sh (an X display with a window manager and
# a wine prefix); needs xdotool and ImageMagick.
#
# Usage: win32_program_test.sh BRELLIX_EXE
set -uo pipefail
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR source=wine_program.sh
source "$here/wine_program.sh"
trap cleanup_program EXIT

# Waits for the window with this title to go; fails with `what` if it stays.
window_goes() {
  within 10 hidden "$1" && pass "$2" || fail "$2: window '$1' still open"
}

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
start_program
if main=$(window_of "$title"); then
  pass "main window '$title' shown"
  geometry_of "$main"
  ((width >= 300 && height >= 150)) && pass "main window ${width}x${height}" ||
    fail "main window too small: ${width}x${height}"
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
command_taken
kill -0 "$program" 2>/dev/null || fail "the first program ended after the second start"

# --start reaches it: with no picture captured the window says so in a
# message box, which Enter closes. Then --stop and --show.
command_taken --start
if box=$(window_of Brellix); then
  pass "--start without a picture: message box"
  activate "$box"
  keys Return
  window_goes Brellix "message box closed with Enter"
  sleep 1
else
  fail "--start without a picture: no message box"
fi
command_taken --stop
command_taken --show

# --quit ends the running program, with status 0, and its window goes.
command_taken --quit
program_ends "program ended by --quit"
visible "$title" && fail "main window still there"

# Started anew: the About box from the menu bar (Alt, then Right from "File"
# to "About", Enter), closed with Esc, then EXIT (Alt+E) ends the program.
start_program
if main=$(window_of "$title"); then
  activate "$main"
  keys alt
  keys Right
  keys Return
  if about=$(window_of "About Brellix"); then
    pass "About box shown"
    activate "$about"
    keys Escape
    window_goes "About Brellix" "About box closed with Esc"
  else
    fail "no About box after Alt, Right, Enter"
  fi
  activate "$main"
  keys alt+e
  program_ends "EXIT ends the program"
else
  fail "no window '$title' on the second start within 60 s"
fi

finish
