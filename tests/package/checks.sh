# Shared by the package tests: reporting, a scratch folder, and the checks of
# an installed tree (from `cmake --install` or from the unpacked package).

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
finish() {
  if [[ $failures -ne 0 ]]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/brellix-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The files an install puts under its prefix, and nothing else.
expected_files=(
  bin/brellix
  bin/brellix-find
  share/applications/org.example.Brellix.desktop
  share/applications/org.example.Brellix.Find.desktop
  share/doc/brellix/index.html
  share/icons/hicolor/scalable/apps/org.example.Brellix.svg
  share/icons/hicolor/scalable/mimetypes/application-x-brellix.svg
  share/man/man1/brellix-find.1
  share/man/man1/brellix.1
  share/metainfo/org.example.Brellix.metainfo.xml
  share/mime/packages/org.example.Brellix.xml
)

# Runs a program of the tree with a time limit, its output in $out, its
# status in $status. Without a display: --help and --version need none.
run() {
  status=0
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$@" 2>"$scratch/stderr") || status=$?
}

# check_tree PREFIX [INSTALLED]: the files, the metadata validators, the
# manual pages and the programs' --help and --version, all from the tree
# under PREFIX; INSTALLED is where the running system sees that tree (the
# prefix without DESTDIR), PREFIX by default.
check_tree() {
  local prefix=$1
  local installed=${2:-$1}
  local listed
  listed=$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
  if [[ "$listed" != "$(printf '%s\n' "${expected_files[@]}" | LC_ALL=C sort)" ]]; then
    fail "the tree under $prefix holds:"$'\n'"$listed"
  fi
  for program in brellix brellix-find; do
    [[ -x "$prefix/bin/$program" ]] || fail "bin/$program is not executable"
  done

  local desktop=$prefix/share/applications/org.example.Brellix.desktop
  local metainfo=$prefix/share/metainfo/org.example.Brellix.metainfo.xml
  # The validator has nothing to say, not even a hint.
  local entry
  for entry in "$desktop" "$prefix/share/applications/org.example.Brellix.Find.desktop"; do
    if ! desktop-file-validate "$entry" >"$scratch/desktop" 2>&1 || [[ -s "$scratch/desktop" ]]; then
      fail "desktop-file-validate: $(cat "$scratch/desktop")"
    fi
    # KWin gives its screen cast, screenshots and fake input only to entries
    # that ask.
    grep -qx 'X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input,zkde_screencast_unstable_v1' \
      "$entry" || fail "$entry does not ask for KWin's fake input and screen cast"
    grep -qx 'X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2' "$entry" ||
      fail "$entry does not ask for KWin's screenshots"
  done
  appstreamcli validate --no-net "$metainfo" >"$scratch/appstream" 2>&1 ||
    fail "appstreamcli rejects the metadata: $(cat "$scratch/appstream")"
  # The entry starts the installed program with the installed icon, and the
  # metadata names the entry and both programs.
  # By their absolute installed paths: KWin matches the first word of Exec
  # against the running executables. The main entry opens .brellix files.
  grep -qx "Exec=$installed/bin/brellix %f" "$desktop" ||
    fail "the desktop entry does not start $installed/bin/brellix with a file: $(grep '^Exec=' "$desktop")"
  grep -qx 'MimeType=application/x-brellix;' "$desktop" ||
    fail "the desktop entry does not open .brellix files"
  grep -qx "Exec=$installed/bin/brellix-find" \
    "$prefix/share/applications/org.example.Brellix.Find.desktop" ||
    fail "brellix-find's desktop entry does not start $installed/bin/brellix-find"
  grep -qx 'Icon=org.example.Brellix' "$desktop" || fail "the desktop entry names another icon"
  grep -q '<launchable type="desktop-id">org.example.Brellix.desktop</launchable>' "$metainfo" ||
    fail "the metadata does not name the desktop entry"
  for program in brellix brellix-find; do
    grep -q "<binary>$program</binary>" "$metainfo" || fail "the metadata does not provide $program"
  done
  grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/org.example.Brellix.svg" ||
    fail "the icon is no SVG picture"
  grep -q '<svg' "$prefix/share/icons/hicolor/scalable/mimetypes/application-x-brellix.svg" ||
    fail "the file type's icon is no SVG picture"

  # The file type, as the desktop sees it once the MIME database knows the
  # installed package file (the Debian package's trigger runs the same
  # update-mime-database): a .brellix file is application/x-brellix, with
  # the installed icon. xdg-mime asks GIO, as on a GNOME desktop.
  local types=$scratch/types-$RANDOM
  mkdir -p "$types/mime/packages"
  cp "$prefix/share/mime/packages/org.example.Brellix.xml" "$types/mime/packages/"
  if ! update-mime-database "$types/mime" >"$scratch/mime.log" 2>&1; then
    fail "update-mime-database: $(cat "$scratch/mime.log")"
  fi
  printf '{\n  "format": "brellix-definition",\n  "version": 1\n}\n' >"$scratch/sample.brellix"
  local type
  type=$(XDG_DATA_HOME="$types" XDG_DATA_DIRS="$types:/usr/share" XDG_CURRENT_DESKTOP=GNOME \
    xdg-mime query filetype "$scratch/sample.brellix" 2>&1)
  [[ "$type" == application/x-brellix ]] || fail "xdg-mime sees a .brellix file as '$type'"
  grep -q '<icon name="application-x-brellix"/>' "$prefix/share/mime/packages/org.example.Brellix.xml" ||
    fail "the file type names another icon"

  # The manual pages format without a warning and document every option.
  local page
  for page in brellix brellix-find; do
    if ! groff -man -Tutf8 -ww -z "$prefix/share/man/man1/$page.1" 2>"$scratch/groff" ||
      [[ -s "$scratch/groff" ]]; then
      fail "$page.1 does not format cleanly: $(cat "$scratch/groff")"
    fi
  done
  local option
  for option in help version show start stop quit save; do
    grep -q "^\.BR* .*\\\\-\\\\-$option\b" "$prefix/share/man/man1/brellix.1" ||
      fail "brellix.1 does not document --$option"
  done
  for option in similar scope repeat fresh click double definition help version; do
    grep -q "^\.B[I]* \\\\-\\\\-$option" "$prefix/share/man/man1/brellix-find.1" ||
      fail "brellix-find.1 does not document --$option"
  done

  run "$prefix/bin/brellix-find" --version
  [[ $status -eq 0 && "$out" == "brellix-find (Brellix 2.2)" ]] ||
    fail "brellix-find --version: status $status, '$out'"
  run "$prefix/bin/brellix-find" --help
  [[ $status -eq 0 && "$out" == "usage: brellix-find "* ]] ||
    fail "brellix-find --help: status $status, '$out'"
  run "$prefix/bin/brellix" --version
  [[ $status -eq 0 && "$out" == "Brellix 2.2" ]] || fail "brellix --version: status $status, '$out'"
  run "$prefix/bin/brellix" --help
  [[ $status -eq 0 && "$out" == *--quit* && "$out" == *"--start FILE"* && "$out" == *"--save FILE"* ]] ||
    fail "brellix --help: status $status, '$out'"
}
