#!/usr/bin/env bash
# The Debian package of each release: made with `cpack -G DEB` in a fresh root
# of Debian 12 (bookworm) and of Debian 13 (trixie), so that its Depends name
# that release's libraries, checked by that release's lintian (no error), then
# installed with `apt-get install ./brellix_*.deb` in another fresh root of
# the same release and started: `brellix --version`, then the main window on
# a virtual X display.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

if [[ $(id -u) -ne 0 ]]; then
  echo "fresh-package: fresh roots need root (debootstrap, chroot, mount); stage not run"
  exit 0
fi
out=$(mktemp -d /tmp/brellix-fresh-package.XXXXXX)

# The same build folder and options as run.sh, so ccache serves what the
# fresh-run stage compiled.
make_package='
set -euo pipefail
scripts/setup.sh base package
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRELLIX_TESTS=OFF \
  -DBRELLIX_BENCH=OFF >/dev/null
cmake --build build-run -j"$(nproc)" --target brellix brellix-find >/dev/null
(cd build-run && cpack -G DEB -B /out/cpack >/dev/null)
mv /out/cpack/brellix_*.deb /out/ && rm -rf /out/cpack
deb=$(ls /out/brellix_*.deb)
echo "fresh-package: $(basename "$deb") Depends: $(dpkg-deb -f "$deb" Depends)"
lintian "$deb" >/out/lintian.txt 2>&1 || true
grep -E "^[EW]: " /out/lintian.txt || echo "fresh-package: lintian: no error, no warning"
! grep -q "^E: " /out/lintian.txt
'
install_and_start='
set -euo pipefail
cd /out
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ./brellix_*.deb >/dev/null
brellix --version
exec brellix
'
# Each root's output (package installs, the build) goes to a log, shown when it fails.
log=$(mktemp /tmp/brellix-fresh-package.XXXXXX)
trap 'rm -rf "$out" "$log"' EXIT
for suite in bookworm trixie; do
  started=$SECONDS
  rm -rf "${out:?}"/*
  if ! scripts/freshroot.sh --out "$out" "$suite" bash -c "$make_package" >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "fresh-package: no package, or lintian found an error, on $suite" >&2
    exit 1
  fi
  grep -E '^(fresh-package|[EW]: )' "$log" || true
  if ! scripts/xsession.sh --no-tray scripts/freshwindow.sh --out "$out" "$suite" \
    bash -c "$install_and_start" >"$log" 2>&1; then
    tail -n 80 "$log"
    echo "fresh-package: the package did not install or start on $suite" >&2
    exit 1
  fi
  grep -E '^(Brellix|freshwindow)' "$log" || true
  echo "fresh-package: $suite took $((SECONDS - started)) s"
done
