#!/usr/bin/env bash
# `cpack -G DEB` of the build: the package's name and version, its
# dependencies worked out from the programs' libraries, its contents, an
# installation simulated by apt, and the programs run from the unpacked
# package.
#
# Usage: deb_package_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1
source_dir=$2
source "$(dirname "$0")/checks.sh"

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  fail "cpack did not make the package"
  finish
fi
shopt -s nullglob
packages=("$scratch"/out/*.deb)
if [[ ${#packages[@]} -ne 1 ]]; then
  fail "cpack made ${#packages[@]} packages: ${packages[*]}"
  finish
fi
deb=${packages[0]}

# brellix_2.2.<commits>_amd64.deb
commits=0
if count=$(git -C "$source_dir" rev-list --count HEAD 2>/dev/null); then commits=$count; fi
arch=$(dpkg --print-architecture)
[[ "$(basename "$deb")" == "brellix_2.2.${commits}_${arch}.deb" ]] ||
  fail "the package is called $(basename "$deb"), not brellix_2.2.${commits}_${arch}.deb"
[[ "$(dpkg-deb -f "$deb" Package)" == brellix ]] || fail "the package is not called brellix"
[[ "$(dpkg-deb -f "$deb" Version)" == "2.2.$commits" ]] || fail "version $(dpkg-deb -f "$deb" Version)"

# The dependencies name the libraries' packages, Qt 6 Widgets among them,
# and the X11 platform plugin that Qt loads at run time.
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libqt6gui6 libqt6core6 libx11-6 libxtst6 libc6 qt6-qpa-plugins; do
  [[ ", $depends," == *", $needed "* || ", $depends," == *", $needed,"* ]] ||
    fail "Depends lacks $needed: $depends"
done

# apt finds every dependency and would install the package.
if ! apt-get install --simulate --no-install-recommends "$deb" >"$scratch/apt.log" 2>&1 ||
  ! grep -q '^Inst brellix ' "$scratch/apt.log"; then
  fail "apt would not install the package: $(cat "$scratch/apt.log")"
fi

dpkg-deb -x "$deb" "$scratch/root" || fail "dpkg-deb -x"
check_tree "$scratch/root/usr" /usr
finish
