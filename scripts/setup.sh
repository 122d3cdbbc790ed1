#!/usr/bin/env bash
# Installs the Debian packages Brellix needs, as listed in
# scripts/packages/*.txt. Does nothing when all of them are installed.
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

echo "setup: installing ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
# wine needs the 32-bit architecture when it is asked for
if printf '%s\n' "${missing[@]}" | grep -qx wine32; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
  "${sudo_cmd[@]}" apt-get update -qq
fi
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
