#!/usr/bin/env bash
# brellix-stage: desktop
# KDE Plasma's desktop services: the tests labelled kde, run inside fresh
# headless KWin sessions of scripts/kdesession.sh (with PipeWire for KWin's
# screen cast), one for each case of
# output scale and layout below, in which the test programs and KWin's
# screenshot taker are trusted as installed programs are, and brellix-find is
# an installed one. Needs the build in build/.
# BRELLIX_CTEST_ARGS adds ctest arguments.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
# brellix-find as a user gets it: installed into a prefix on XDG_DATA_DIRS,
# trusted through its desktop entry exactly as installed.
installed=$(mktemp -d /tmp/brellix-kde-install.XXXXXX)
trap 'rm -rf "$installed"' EXIT
cmake --install build --prefix "$installed" >"$installed.log" 2>&1 ||
  { cat "$installed.log" >&2; exit 1; }
rm -f "$installed.log"
export XDG_DATA_DIRS="$installed/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
export BRELLIX_INSTALLED_FIND="$installed/bin/brellix-find"
tests="$root/build/tests/kde"
export BRELLIX_KDE_TRUSTED="$tests/kde_services_test $tests/kde_scale_test $tests/kde_screenshot
  $tests/kwin_noopengl_test $tests/kde_portal_choice_test"
# kde_cast_refused_test is installed as a program that asks KWin for its
# screenshots and fake input, but not for its screen cast.
sed -e "s|^Exec=.*|Exec=$tests/kde_cast_refused_test|" \
  -e 's|^X-KDE-Wayland-Interfaces=.*|X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input|' \
  "$root/data/org.example.Brellix.Find.desktop" \
  >"$installed/share/applications/brellix-test-cast-refused.desktop"
# KWin 5.27's virtual outputs draw no pictures for a screen cast (they never
# tell the cast that they were painted): there the KDE backend falls back to
# screenshots, and the tests expect that. Elsewhere they take either, as the
# session allows (BRELLIX_KDE_CAST_PICTURES=1 demands the cast).
kwin_version=$(dpkg-query -W -f '${Version}' kwin-wayland 2>/dev/null || true)
kwin_version=${kwin_version#*:}
if [[ ${kwin_version%%.*} == 5 ]]; then
  export BRELLIX_KDE_CAST_PICTURES=0
fi
# One session a case: logical size of each output, scale, outputs, where the
# primary output is moved to (- for not at all), and the tests run there.
cases=(
  "1920x1080 1 1 - ^kde_"
  "1280x720 1.5 1 - ^kde_scale_test$"
  "1280x720 2 1 - ^kde_scale_test$"
  "1280x720 1 2 1280,120 ^kde_scale_test$"
  "1280x720 2 2 1280,120 ^kde_scale_test$"
)
# A KWin that composites without OpenGL (KWin 6 on a machine without a DRM
# render node) offers no screenshots: the session says so (status 77), the
# tests above are skipped, loudly, and kwin_noopengl_test checks what such a
# KWin does offer (kde_portal_choice_test, which needs no screenshots, runs
# there too).
for case in "${cases[@]}"; do
  read -r size scale outputs primary pattern <<<"$case"
  [[ $primary == - ]] && primary=
  status=0
  BRELLIX_KDE_SIZE=$size BRELLIX_KDE_SCALE=$scale BRELLIX_KDE_OUTPUTS=$outputs \
    BRELLIX_KDE_PRIMARY_AT=$primary scripts/kdesession.sh \
    ctest --test-dir build -L '^kde$' -R "$pattern" --output-on-failure --no-tests=error \
    ${BRELLIX_CTEST_ARGS:-} || status=$?
  if [[ $status -eq 77 ]]; then
    echo "kde: SKIPPED: the grab and click tests: $(kwin_wayland --version 2>/dev/null || echo KWin)" \
      "takes no screenshots without OpenGL, which it has only on a DRM render node"
    BRELLIX_KDE_NO_SCREENSHOTS=1 scripts/kdesession.sh \
      ctest --test-dir build -L '^kde$' -R '^(kwin_noopengl_test|kde_portal_choice_test)$' --output-on-failure --no-tests=error
    exit
  fi
  [[ $status -eq 0 ]] || exit "$status"
done
