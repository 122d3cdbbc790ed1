#!/usr/bin/env bash
# Runs COMMAND in a fresh root of SUITE (scripts/freshroot.sh), on this
# machine's X display $DISPLAY, until Brellix's main window shows there; then
# ends COMMAND and removes the root. Exits 0 when the window showed, 1 when
# COMMAND ended first or the time limit (default 40 minutes) ran out.
#
# Usage: DISPLAY=:N scripts/freshwindow.sh [--out DIR] [--limit SECONDS] SUITE COMMAND...
# e.g. scripts/xsession.sh --no-tray scripts/freshwindow.sh trixie ./scripts/run.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

limit=2400
pass=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --out) pass+=(--out "$2"); shift 2 ;;
    --limit) limit=$2; shift 2 ;;
    *) break ;;
  esac
done
[[ $# -ge 2 && -n "${DISPLAY:-}" ]] || {
  echo "usage: DISPLAY=:N $0 [--out DIR] [--limit SECONDS] SUITE COMMAND..." >&2
  exit 2
}
suite=$1
command -v xdotool >/dev/null || { echo "freshwindow: xdotool is missing" >&2; exit 2; }

"$here/freshroot.sh" "${pass[@]}" "$@" &
root_pid=$!
trap 'kill -TERM "$root_pid" 2>/dev/null || true; wait "$root_pid" 2>/dev/null || true' EXIT

started=$SECONDS
while kill -0 "$root_pid" 2>/dev/null; do
  if xdotool search --onlyvisible --name '^Brellix' >/dev/null 2>&1; then
    echo "freshwindow: the main window showed on $suite after $((SECONDS - started)) s"
    kill -TERM "$root_pid"
    wait "$root_pid" || true
    trap - EXIT
    exit 0
  fi
  if ((SECONDS - started > limit)); then
    echo "freshwindow: no main window on $suite within $limit s" >&2
    exit 1
  fi
  sleep 2
done
status=0
wait "$root_pid" || status=$?
trap - EXIT
echo "freshwindow: the command ended (status $status) on $suite before the main window showed" >&2
exit 1
