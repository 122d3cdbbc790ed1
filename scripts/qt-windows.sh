#!/usr/bin/env bash
# Qt for Windows: builds Debian's own qtbase source as static libraries for
# 64-bit Windows with mingw-w64 (posix threads), using the configure line in
# cmake/qt-windows-configure.txt, and installs it into a cache folder outside
# the tree:
#
#   ${BRELLIX_QT_WINDOWS_CACHE:-/var/cache/brellix-qt-windows}/<key>
#
# The key names the qt6-base source version, the mingw-w64 compiler version
# and a hash of the configure line. When a folder with that key exists it is
# reused; otherwise Qt is built (about 25 minutes at -j2 with a cold compiler
# cache, a few with a warm one; ccache is used when present).
#
#   scripts/qt-windows.sh            build when the cache misses, print the prefix
#   scripts/qt-windows.sh --prefix   print the prefix the key names (built or not)
#   scripts/qt-windows.sh --check    exit 0 when the cache holds that prefix
#
# The source comes through a private apt configuration (a deb-src line for
# bookworm on the mirror the machine's apt sources name): the system's apt
# lists and state stay untouched. Needs root only to write the cache folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${BRELLIX_QT_WINDOWS_CACHE:-/var/cache/brellix-qt-windows}
configure_file=$root/cmake/qt-windows-configure.txt
toolchain=$root/cmake/toolchain-mingw64.cmake
cxx=x86_64-w64-mingw32-g++-posix
mode=${1:-build}

log() { echo "qt-windows: $*" >&2; }
command -v "$cxx" >/dev/null || { log "$cxx is missing (scripts/packages/win32.txt)"; exit 1; }

# The private apt configuration: its own sources, lists and archive cache in
# a folder beside the cache; the system's keyring checks the signatures.
# Either file may be missing (a fresh debootstrap root has only the one-line
# sources.list): sed's failure on a missing file must not end the script.
mirror=$(sed -n 's/^URIs: *\(http[^ ]*\/debian\)$/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1 || true)
[[ -n "$mirror" ]] || mirror=$(sed -n 's/^deb \(\[[^]]*\] \)\?\(http[^ ]*\/debian\) .*/\2/p' /etc/apt/sources.list 2>/dev/null | head -n 1 || true)
mirror=${mirror:-http://deb.debian.org/debian}
apt_dir=$cache/apt
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "Dir::State::status=/dev/null"
  -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
apt_setup() {
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror bookworm main" \
    >"$apt_dir/sources.list"
  if [[ -z "$(ls "$apt_dir/lists" | grep -i sources || true)" ]] || [[ -n "${BRELLIX_QT_WINDOWS_UPDATE:-}" ]]; then
    apt-get "${apt_opts[@]}" -qq update >&2
  fi
}

# The key: source version, compiler version, configure line.
mkdir -p "$cache"
apt_setup
qt_version=$(apt-cache "${apt_opts[@]}" showsrc qt6-base | sed -n 's/^Version: //p' | sort -V | tail -n 1)
[[ -n "$qt_version" ]] || { log "no qt6-base source on $mirror"; exit 1; }
# The compiler's package version (gcc -dumpfullversion says only "12-posix")
# and the mingw-w64 runtime's.
gcc_version=$(dpkg-query -W -f '${Version}' gcc-mingw-w64-x86-64-posix 2>/dev/null || "$cxx" -dumpfullversion)
runtime_version=$(dpkg-query -W -f '${Version}' mingw-w64-x86-64-dev 2>/dev/null || echo unknown)
conf_hash=$(grep -v '^[[:space:]]*\(#\|$\)' "$configure_file" | sha256sum | cut -c1-12)
key=qtbase-${qt_version//[:+~]/_}-gcc${gcc_version//[:+~]/_}-rt${runtime_version//[:+~]/_}-$conf_hash
prefix=$cache/$key

case "$mode" in
  --prefix) echo "$prefix"; exit 0 ;;
  --check) [[ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]]; exit ;;
  build) ;;
  *) log "unknown argument $mode"; exit 2 ;;
esac

if [[ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]]; then
  log "cache hit: $prefix"
  echo "$prefix"
  exit 0
fi
log "cache miss: building $key"
started=$SECONDS

# A fixed work folder, so that the compiler cache sees the same paths on every
# build (CCACHE_BASEDIR makes them relative).
work=$cache/work
rm -rf "$work"
mkdir -p "$work"
(cd "$work" && apt-get "${apt_opts[@]}" -qq source "qt6-base=$qt_version" >&2)
src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)
[[ -d "$src" ]] || { log "the source did not unpack"; exit 1; }

mapfile -t configure < <(grep -v '^[[:space:]]*\(#\|$\)' "$configure_file" | sed 's/[[:space:]]*$//')
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=$work CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$src" -B "$work/build" -G Ninja "${configure[@]}" "${launcher[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" >"$work/configure.log" 2>&1 ||
  { tail -n 40 "$work/configure.log" >&2; log "configure failed ($work/configure.log)"; exit 1; }
cmake --build "$work/build" -j"${BRELLIX_JOBS:-$(nproc)}" >"$work/build.log" 2>&1 ||
  { grep -m 20 -B 2 -A 8 'error' "$work/build.log" >&2 || tail -n 40 "$work/build.log" >&2
    log "build failed ($work/build.log)"; exit 1; }
rm -rf "$prefix"
cmake --install "$work/build" >"$work/install.log" 2>&1 ||
  { tail -n 40 "$work/install.log" >&2; rm -rf "$prefix"; log "install failed"; exit 1; }
rm -rf "$work"
log "built $key in $(( (SECONDS - started) / 60 )) min $(( (SECONDS - started) % 60 )) s, $(du -sh "$prefix" | cut -f1)"
echo "$prefix"
