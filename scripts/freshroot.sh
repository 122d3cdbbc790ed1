#!/usr/bin/env bash
# Runs a command in a fresh, minimal Debian root of SUITE (bookworm or trixie),
# as a new machine would have it, with this repository cloned into it.
#
# Usage: scripts/freshroot.sh [--out DIR] SUITE COMMAND...
#
# - The root is made once with `debootstrap --variant=minbase` from the package
#   source this machine's apt already uses, holding what a fresh machine image
#   holds for building (git, cmake, g++, make, ninja), and ccache for repeated
#   runs. It is kept in $BRELLIX_ROOTS (default /var/cache/brellix-roots/SUITE)
#   and copied afresh for every use; the copy is removed at the end.
# - The committed state of the current checkout (HEAD) is cloned into the copy
#   at /root/brellix: uncommitted changes do not reach the root.
# - /proc, /sys, /dev, /dev/pts, /dev/shm and /tmp/.X11-unix are bound in, so
#   COMMAND can use an X server of this machine (pass DISPLAY). Downloaded
#   packages (per suite) and a ccache directory are bound in from
#   $BRELLIX_ROOTS too, so repeated runs on one machine download and compile
#   less. With --out DIR, the host's DIR is bound at /out.
# - COMMAND runs as root in /root/brellix with a small environment of its own:
#   PATH, HOME, LANG and TERM; DISPLAY and CI as given here; and CCACHE_* and
#   CMAKE_CXX_COMPILER_LAUNCHER set for the bound compiler cache (whatever
#   this machine's CCACHE_* say, they do not reach the root). When it ends,
#   or this script is told to stop (INT, TERM), every process still running in
#   the copy is ended, the binds are undone and the copy is removed. Nothing
#   is removed while anything under the copy is still mounted.
# The exit code is COMMAND's.
set -euo pipefail

usage() {
  echo "usage: $0 [--out DIR] SUITE COMMAND..." >&2
  exit 2
}

out=""
if [[ "${1:-}" == "--out" ]]; then
  [[ $# -ge 2 ]] || usage
  out=$(realpath "$2")
  shift 2
fi
[[ $# -ge 2 ]] || usage
suite=$1
shift
case "$suite" in
  bookworm | trixie) ;;
  *)
    echo "freshroot: suite $suite is not bookworm or trixie" >&2
    exit 2
    ;;
esac
if [[ $(id -u) -ne 0 ]]; then
  echo "freshroot: needs root (debootstrap, chroot and mount); run it with sudo" >&2
  exit 2
fi
for tool in debootstrap chroot mount umount git; do
  command -v "$tool" >/dev/null || {
    echo "freshroot: $tool is missing (apt-get install debootstrap git)" >&2
    exit 2
  }
done

repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
cache=${BRELLIX_ROOTS:-/var/cache/brellix-roots}
mkdir -p "$cache"

# The package source: the Debian archive and its security archive as this
# machine's apt names them (any sources format), else Debian's own host.
apt_repo() { # LABEL -> the first repository URI apt knows by that label
  apt-get indextargets --format '$(LABEL) $(REPO_URI)' 'Identifier: Packages' 2>/dev/null |
    awk -v l="$1" '$1 == l { print $2; exit }'
}
mirror=$(apt_repo Debian)
security=$(apt_repo Debian-Security)
if [[ -z "$mirror" ]]; then # no package lists read yet: the source files themselves
  mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
    grep -oE '(https?|file)://[^ ]*/debian/?( |$)' | grep -v security | head -n1 | tr -d ' ' || true)
fi
mirror=${mirror:-http://deb.debian.org/debian}
mirror=${mirror%/}
security=${security%/}

# What a fresh machine image holds for building, and ccache for repeated runs.
include=git,cmake,g++,make,ninja-build,ca-certificates,ccache

make_root() { # makes $cache/$suite once; concurrent callers wait for it
  exec 9>"$cache/$suite.lock"
  flock 9
  if [[ ! -x "$cache/$suite/bin/bash" ]]; then
    local new="$cache/$suite.new"
    rm -rf --one-file-system "$new"
    echo "freshroot: making the $suite root from $mirror (a few minutes, once)" >&2
    local started=$SECONDS
    debootstrap --variant=minbase --include="$include" "$suite" "$new" "$mirror" >"$cache/$suite.log" 2>&1 || {
      echo "freshroot: debootstrap failed; its log: $cache/$suite.log" >&2
      tail -n 20 "$cache/$suite.log" >&2
      exit 1
    }
    {
      echo "deb $mirror $suite main"
      echo "deb $mirror $suite-updates main"
      [[ -z "$security" ]] || echo "deb $security $suite-security main"
    } >"$new/etc/apt/sources.list"
    rm -f "$new"/var/cache/apt/archives/*.deb
    mv "$new" "$cache/$suite"
    echo "freshroot: $suite root made in $((SECONDS - started)) s" >&2
  fi
  exec 9>&-
}
make_root

copy=$(mktemp -d "$cache/run-$suite.XXXXXX")
binds=()
cleaned=0

mounted_under() { # the mount points at or below $copy, deepest first
  awk -v c="$copy" '$2 == c || index($2, c "/") == 1 { print $2 }' /proc/mounts | sort -r
}

cleanup() {
  [[ $cleaned -eq 0 ]] || return 0
  cleaned=1
  # End whatever still runs in the copy: every process whose root is in it.
  local pass pid alive
  for pass in TERM TERM KILL; do
    alive=0
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
      local r
      r=$(readlink "/proc/$pid/root" 2>/dev/null) || continue
      if [[ "$r" == "$copy" || "$r" == "$copy/"* ]]; then
        kill -"$pass" "$pid" 2>/dev/null || true
        alive=1
      fi
    done
    [[ $alive -eq 1 ]] || break
    sleep 1
  done
  local m
  for m in $(mounted_under); do
    umount "$m" 2>/dev/null || umount --lazy "$m" 2>/dev/null || true
  done
  if [[ -n "$(mounted_under)" ]]; then
    echo "freshroot: still mounted, so $copy is left in place:" >&2
    mounted_under >&2
    return 0
  fi
  rm -rf --one-file-system "$copy"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

echo "freshroot: copying the $suite root" >&2
cp -a "$cache/$suite/." "$copy/"
cp /etc/resolv.conf "$copy/etc/resolv.conf" 2>/dev/null || true

bind() { # SOURCE TARGET-IN-ROOT
  mkdir -p "$copy$2"
  mount --bind "$1" "$copy$2"
  # Private: what is mounted on it later (/dev/pts on /dev) or unmounted from
  # it does not travel back to the host's own mount.
  mount --make-private "$copy$2"
}
bind /proc /proc
bind /sys /sys
bind /dev /dev
bind /dev/pts /dev/pts
[[ ! -d /dev/shm ]] || bind /dev/shm /dev/shm
mkdir -p /tmp/.X11-unix
bind /tmp/.X11-unix /tmp/.X11-unix
mkdir -p "$cache/debs-$suite" "$cache/ccache"
bind "$cache/debs-$suite" /var/cache/apt/archives
bind "$cache/ccache" /var/cache/ccache
[[ -z "$out" ]] || bind "$out" /out

git clone -q --no-hardlinks "$repo" "$copy/root/brellix"
# The checkout's own HEAD, also when it is a commit on no branch
git -C "$copy/root/brellix" fetch -q "$repo" HEAD
git -C "$copy/root/brellix" checkout -q --detach FETCH_HEAD
if [[ -n "$(git -C "$repo" status --porcelain --untracked-files=no 2>/dev/null)" ]]; then
  echo "freshroot: uncommitted changes in $repo are not in the root (it has HEAD)" >&2
fi

env_vars=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
  "TERM=${TERM:-dumb}" CCACHE_DIR=/var/cache/ccache CCACHE_BASEDIR=/root/brellix
  CCACHE_NOHASHDIR=1 CMAKE_CXX_COMPILER_LAUNCHER=ccache)
[[ -z "${DISPLAY:-}" ]] || env_vars+=("DISPLAY=$DISPLAY")
[[ -z "${CI:-}" ]] || env_vars+=("CI=$CI")

echo "freshroot: running $* in the $suite root" >&2
chroot "$copy" /usr/bin/env -i "${env_vars[@]}" /bin/bash -c 'cd /root/brellix && exec "$@"' freshroot "$@" &
child=$!
status=0
wait "$child" || status=$?
exit "$status"
