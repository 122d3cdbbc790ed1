#!/usr/bin/env bash
# brellix.exe under wine, used for what it is for: at 96, 144 and 192 DPI
# (wine's LogPixels) the window takes its size in screen pixels, Capture
# Picture through the region picker takes a rectangle of a wine window's
# picture, the preview shows it pixel for pixel, and a run of "Stop till
# repeat N" started with Ctrl+F2 clicks that window exactly N times at the
# picture's centre. At 96 DPI also: the tray icon's clicks hide and show the
# window, and a run that goes on until a command is stopped and started by
# the Ctrl+F-key hot keys while another wine window has the focus, and by
# --stop, --start and --quit through the named pipe.
#
# Usage: win32_use_test.sh BRELLIX_EXE CLICK_TARGET_EXE
# Runs inside scripts/winesession.sh; restarts the wineserver to change the
# DPI.
set -uo pipefail
exe=$1
target_exe=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR source=wine_program.sh
source "$here/wine_program.sh"

work=$(mktemp -d /tmp/brellix-use.XXXXXX)
target=
cleanup() {
  cleanup_program
  [[ -n "$target" ]] && stop_target
  rm -rf "$work"
}
trap cleanup EXIT

# The part of the target's picture that is captured, in its pixels: left,
# top, width, height. A run clicks at its centre.
cap=(20 10 80 60)
centre="$((cap[0] + cap[2] / 2)),$((cap[1] + cap[3] / 2))"

# Wine reads the DPI at a program's start from the registry; a new
# wineserver makes sure no process keeps the old one. The new wine
# processes stay off this script's output, which ctest reads to its end, and
# the holder is not this script's child.
set_dpi() {
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  wineserver -k >/dev/null 2>&1
  wineserver -w
  wineserver -p >/dev/null 2>&1
  (wine "$BRELLIX_DESKTOP_HOLDER" >/dev/null 2>&1 &)
}

# Starts the target window at 100,100; sets target_left and target_top to
# the screen place of its picture.
start_target() {
  : >"$work/clicks"
  # Appending: the file can be emptied while the target writes to it.
  wine "$target_exe" 100 100 >>"$work/clicks" 2>/dev/null &
  target=$!
  wait_for grep -q '^ready' "$work/clicks" || { fail "the target window did not come up"; return 1; }
  IFS=, read -r target_left target_top < <(sed -n 's/^ready //p' "$work/clicks" | tr -d '\r')
}
stop_target() {
  kill "$target" 2>/dev/null
  wait "$target" 2>/dev/null
  target=
}
downs() { grep -ac '^down' "$work/clicks"; }
ups() { grep -ac '^up' "$work/clicks"; }
clicks_at_least() { (($(ups) >= $1)); }
# The clicks the target received, as "count place..." with the places
# de-duplicated: "3 down 60,40 up 60,40" for three clicks at 60,40.
click_summary() {
  local places
  places=$(grep -aE '^(down|up) ' "$work/clicks" | tr -d '\r' | sort -u | tr '\n' ' ')
  echo "$(downs) $(ups) ${places% }"
}

# A length in 96-DPI pixels in screen pixels, rounded as Qt does.
scaled() { echo $((($1 * dpi + 48) / 96)); }
# Clicks a control of the main window at its design place (96-DPI pixels in
# the client area below the menu bar), scaled to the screen.
click_control() {
  geometry_of "$main"
  local client_top=$((top + height - $(scaled 390)))
  xdotool mousemove $((left + $(scaled "$1"))) $((client_top + $(scaled "$2"))) click 1
  sleep 0.5
}
# Replaces the text of an edit at a design place.
type_into() {
  click_control "$1" "$2"
  keys ctrl+a
  xdotool type "$3"
  sleep 0.3
}

# The screen's pixels as raw RGB in $work/screen.rgb (width 1920).
grab_screen() { import -window root -depth 8 "rgb:$work/screen.rgb" 2>/dev/null; }
# Whether the captured part of the target picture appears, pixel for pixel,
# on the screen inside the given rectangle (left top width height) as well
# as in the target window itself.
preview_shows_capture() {
  python3 - "$work/screen.rgb" "$target_left" "$target_top" "${cap[@]}" "$@" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
W = 1920
tl, tt, cl, ct, cw, ch, al, at, aw, ah = map(int, sys.argv[2:])
def row(x, y, w):
    return data[(y * W + x) * 3:(y * W + x + w) * 3]
want = [row(tl + cl, tt + ct + r, cw) for r in range(ch)]
for y in range(at, at + ah - ch + 1):
    line = row(al, y, aw)
    x = line.find(want[0])
    while x >= 0:
        if x % 3 == 0 and all(row(al + x // 3, y + r, cw) == want[r] for r in range(ch)):
            sys.exit(0)
        x = line.find(want[0], x + 1)
sys.exit(1)
PY
}

# Capture Picture: the picker comes up over the whole screen, a drag across
# the target's picture selects the rectangle, and the window comes back.
capture_picture() {
  click_control 51 50
  local picker
  if ! picker=$(within 30 picker_window); then
    fail "$dpi DPI: no region picker after Capture Picture"
    return 1
  fi
  geometry_of "$picker"
  [[ "$left,$top,$width,$height" == "0,0,1920,1080" ]] && pass "$dpi DPI: picker covers the screen" ||
    fail "$dpi DPI: picker at $left,$top ${width}x$height, not the whole 1920x1080 screen"
  sleep 1
  local x=$((target_left + cap[0])) y=$((target_top + cap[1]))
  xdotool mousemove "$x" "$y" sleep 0.3 mousedown 1 sleep 0.3 \
    mousemove $((x + cap[2] / 2)) $((y + cap[3] / 2)) sleep 0.3 \
    mousemove $((x + cap[2])) $((y + cap[3])) sleep 0.3 mouseup 1
  within 30 visible "$title" || { fail "$dpi DPI: window not back after the capture"; return 1; }
  sleep 1
  xdotool mousemove 5 5
  sleep 0.5
  grab_screen
  geometry_of "$main"
  check "$dpi DPI: the preview shows the capture in screen pixels" \
    preview_shows_capture "$left" "$top" "$width" "$height"
}
# The picker: a window of brellix.exe as big as the screen, without a title.
picker_window() {
  local id
  for id in $(xdotool search --onlyvisible --classname '^brellix.exe$' 2>/dev/null); do
    geometry_of "$id"
    ((width >= 1920 && height >= 1080)) && { echo "$id"; return 0; }
  done
  return 1
}

# A run is on when the main window is hidden and the target gets clicks.
run_is_on() {
  local before
  before=$(ups)
  wait_for hidden "$title" && within 30 clicks_at_least $((before + 1))
}
# A run is off when the main window is back and the clicks have stopped.
run_is_off() {
  local before
  wait_for visible "$title" || return 1
  sleep 1.5
  before=$(ups)
  sleep 1.5
  (($(ups) == before))
}

# The tray icon (in the X tray, at the screen's bottom right): a left click
# hides the window, the next one shows it again. Wine's X tray icon takes
# clicks only while a wine window has the keyboard focus, so the user's other
# wine program has it, as for the hot keys. Even so, in some sessions it
# takes no click at all, before or after a run (its window is there and
# other wine windows take clicks meanwhile).
# A click that changed nothing within 3 s is given again, as a user would,
# up to three times; when wine's tray took none of them the check is
# reported as not made, loudly, since it says nothing about the program.
# Once the tray has taken a click, the next one must show the window.
tray_click_until() {
  local _
  for _ in 1 2 3; do
    activate "$(window_of "Brellix click target")"
    xdotool mousemove "$tray_x" "$tray_y" click 1
    within 3 "$@" && return 0
    xdotool mousemove 5 5
  done
  return 1
}
tray_checks() {
  local tray
  tray=$(xdotool search --name '^panel$' 2>/dev/null | head -n 1)
  geometry_of "$tray" || { fail "no X tray"; return 1; }
  tray_x=$((left + width / 2)) tray_y=$((top + height / 2))
  if ! tray_click_until hidden "$title"; then
    echo "NOT CHECKED: wine's X tray icon took none of three clicks; the tray's hide and show are untested in this run"
    return 0
  fi
  pass "a click on the tray icon hides the window"
  sleep 1
  check "the next click shows it again" tray_click_until visible "$title"
}

# ---- the window, the picker and a counted run at each DPI ----------------
cases=(
  # DPI  repeat count (96 last: the tests below go on with its program)
  "144 2"
  "192 4"
  "96 3"
)
for case in "${cases[@]}"; do
  read -r dpi repeat <<<"$case"
  set_dpi "$dpi"
  start_target || continue
  start_program
  if ! main=$(window_of "$title"); then
    fail "$dpi DPI: no main window"
    continue
  fi
  sleep 2
  # The client area is 413 x 390 pixels at 96 DPI, scaled with the DPI; the
  # menu bar lies above it.
  geometry_of "$main"
  ((width == $(scaled 413) && height > $(scaled 390))) &&
    pass "$dpi DPI: window ${width}x$height" ||
    fail "$dpi DPI: window ${width}x$height, want $(scaled 413) wide, over $(scaled 390) high"

  [[ $dpi -eq 96 ]] && tray_checks
  capture_picture
  # Stop till repeat N, every 0.3 s; started with Ctrl+F2 while the window
  # has the focus.
  click_control 232 145
  type_into 331 145 "$repeat"
  type_into 129 317 0
  type_into 176 317 3
  activate "$main"
  : >"$work/clicks"
  keys ctrl+F2
  if within 60 clicks_at_least "$repeat" && run_is_off; then
    got=$(click_summary)
    [[ "$got" == "$repeat $repeat down $centre up $centre" ]] &&
      pass "$dpi DPI: a run of $repeat clicks at the centre, the window back" ||
      fail "$dpi DPI: the target got '$got', want '$repeat $repeat down $centre up $centre'"
  else
    fail "$dpi DPI: the run of $repeat did not end with the window back (clicks: $(click_summary))"
  fi
  [[ $dpi -eq 96 ]] && break
  command_taken --quit
  program_ends "$dpi DPI: --quit"
  stop_target
done

# ---- a run until a command, at 96 DPI --------------------------------------
if [[ -z "$program" ]] || ! main=$(window_of "$title"); then
  fail "no program left for the runs until a command"
  finish
fi
# Stop till get command, with the picture and interval set above.
click_control 232 119
target_window=$(window_of "Brellix click target")

# The hot keys reach the program while another wine window has the focus.
activate "$target_window"
keys ctrl+F2
check "Ctrl+F2 in another wine window starts a run" run_is_on
activate "$target_window"
keys ctrl+F3
check "Ctrl+F3 in another wine window stops it" run_is_off

# Commands of later starts through the named pipe, during a run.
command_taken --start
check "--start starts a run" run_is_on
command_taken --stop
check "--stop during the run stops it" run_is_off
command_taken --start
check "--start again" run_is_on
command_taken --quit
program_ends "--quit during a run ends the program"
sleep 1
before=$(ups)
sleep 1.5
check "no clicks after --quit" test "$(ups)" -eq "$before"
finish
