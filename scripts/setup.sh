#!/usr/bin/env bash
# Installs the Debian packages Brellix needs, as listed in
# scripts/packages/*.txt. Does nothing when all of them are installed.
#
# Waits (up to 5 minutes, saying so) while another package install holds the
# package lock.
#
# Usage: scripts/setup.sh [LIST...]
#   With no LIST every list (build, run, tests, benchmarks, fuzzing, the
#   Windows cross build); `scripts/setup.sh base` installs only what building
#   and running the program needs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

lists=()
if [[ $# -eq 0 ]]; then
  lists=("$here"/packages/*.txt)
else
  for name in "$@"; do
    if [[ ! -f "$here/packages/$name.txt" ]]; then
      echo "setup: no package list $name (see $here/packages)" >&2
      exit 2
    fi
    lists+=("$here/packages/$name.txt")
  done
fi

mapfile -t wanted < <(cat "${lists[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

# Another package install (an unattended upgrade, a second setup) may hold
# apt's and dpkg's locks; wait for it, at most lock_wait seconds, and say so.
lock_wait=300
lock_holders() { # the processes holding a POSIX lock on any of apt's lock files
  local file ino
  for file in /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock \
    /var/cache/apt/archives/lock; do
    ino=$(stat -c %i "$file" 2>/dev/null) || continue
    awk -v ino="$ino" '{ n = split($(NF - 2), f, ":"); if (f[n] == ino) print $(NF - 3) }' /proc/locks
  done | sort -u
}
wait_for_lock() {
  local waited=0 holders
  while holders=$(lock_holders) && [[ -n "$holders" ]]; do
    if [[ $waited -eq 0 ]]; then
      local who="" pid
      for pid in $holders; do who+=" $pid ($(cat "/proc/$pid/comm" 2>/dev/null || echo '?'))"; done
      echo "setup: waiting for the package lock, held by${who} (at most ${lock_wait} s)" >&2
    fi
    if [[ $waited -ge $lock_wait ]]; then
      echo "setup: the package lock is still held after ${lock_wait} s; trying anyway" >&2
      return 0
    fi
    sleep 5
    waited=$((waited + 5))
  done
}

echo "setup: installing ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
# apt-get also waits for dpkg's lock itself, for the one taken between our look and its start
apt=("${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout="$lock_wait")
wait_for_lock
"${apt[@]}" update -qq
# wine needs the 32-bit architecture when it is asked for
if printf '%s\n' "${missing[@]}" | grep -qx wine32; then
  wait_for_lock
  "${sudo_cmd[@]}" dpkg --add-architecture i386
  "${apt[@]}" update -qq
fi
wait_for_lock
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
