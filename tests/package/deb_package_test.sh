#!/usr/bin/env bash
# `cpack -G DEB` of the build: the package's name and version, its
# dependencies worked out from the programs' libraries, its contents (with the
# copyright file, a changelog and compressed manual pages), lintian's verdict,
# an installation simulated by apt, and the programs run from the unpacked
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

# shared-mime-info's trigger brings the file type into the MIME database.
recommends=$(dpkg-deb -f "$deb" Recommends)
[[ ", $recommends," == *", shared-mime-info,"* ]] || fail "Recommends lacks shared-mime-info: $recommends"

# apt finds every dependency and would install the package.
if ! apt-get install --simulate --no-install-recommends "$deb" >"$scratch/apt.log" 2>&1 ||
  ! grep -q '^Inst brellix ' "$scratch/apt.log"; then
  fail "apt would not install the package: $(cat "$scratch/apt.log")"
fi

# lintian finds no error (its warnings are let be).
if command -v lintian >/dev/null; then
  lintian "$deb" >"$scratch/lintian" 2>&1
  if grep -q '^E: ' "$scratch/lintian"; then fail "lintian: $(grep '^E: ' "$scratch/lintian")"; fi
fi

dpkg-deb -x "$deb" "$scratch/root" || fail "dpkg-deb -x"
usr=$scratch/root/usr

# Debian's documentation: the machine-readable copyright file, a changelog,
# and the manual pages compressed with gzip -9n (no name and no time stamp in
# the header, flags byte 0 and time 0).
doc=$usr/share/doc/brellix
head -n1 "$doc/copyright" 2>/dev/null |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "usr/share/doc/brellix/copyright is missing or not in the machine-readable format"
grep -q '^Files: \*$' "$doc/copyright" 2>/dev/null || fail "the copyright file covers no files"
zcat "$doc/changelog.gz" 2>/dev/null | head -n1 | grep -q "^brellix (2\.2\.$commits) " ||
  fail "usr/share/doc/brellix/changelog.gz does not start with this version"
for page in brellix brellix-find; do
  gz=$usr/share/man/man1/$page.1.gz
  if [[ ! -f "$gz" ]]; then
    fail "the package has no compressed $page.1"
    continue
  fi
  [[ "$(od -An -tx1 -N8 "$gz" | tr -d ' ')" == 1f8b0800"00000000" ]] ||
    fail "$page.1.gz is not compressed with gzip -n: $(od -An -tx1 -N8 "$gz")"
  gzip -d "$gz" # check_tree reads the pages as installed from the source
done
# check_tree knows the install tree, whose doc folder holds the help page alone
rm "$doc/copyright" "$doc/changelog.gz"

check_tree "$usr"
finish
