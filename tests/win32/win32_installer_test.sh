#!/usr/bin/env bash
# The Windows installer under wine, as a user's silent install goes: the
# 64-bit installer (/S) puts both programs into the 64-bit Program Files with
# a Start-menu entry and an uninstaller; the installed brellix.exe starts
# with its window; the uninstaller (/S) takes all of it away again.
# Runs inside scripts/winesession.sh; needs xdotool.
#
# Usage: win32_installer_test.sh BUILD_DIR   (holds brellix-2.2.<n>-win64.exe)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
installers=("$1"/brellix-*-win64.exe)
installer=${installers[0]}
[[ -f "$installer" ]] || { echo "FAILED: no installer in $1 (cpack -G NSIS makes it)" >&2; exit 1; }
drive_c=$WINEPREFIX/drive_c
folder=$drive_c/'Program Files/Brellix'
exe="$folder/bin/brellix.exe"
# shellcheck source-path=SCRIPTDIR source=wine_program.sh
source "$here/wine_program.sh"
trap cleanup_program EXIT

start_menu_entries() { find "$drive_c" -path '*Start Menu*' -name 'Brellix.lnk' 2>/dev/null; }
installed() {
  [[ -f "$folder/bin/brellix.exe" && -f "$folder/bin/brellix-find.exe" &&
    -f "$folder/Uninstall.exe" && -n "$(start_menu_entries)" ]]
}
removed() { [[ ! -e "$folder" && -z "$(start_menu_entries)" ]]; }

echo "installer: $(basename "$installer")"
timeout 120 wine "$installer" /S >/dev/null 2>&1
check "silent install: both programs, the uninstaller and the Start-menu entry" \
  within 30 installed
check "nothing in the 32-bit Program Files" test ! -e "$drive_c/Program Files (x86)/Brellix"

# The installed program: its version, and its window until --quit.
run --version
[[ $status -eq 0 && "$out" == "$title" ]] && pass "installed --version" ||
  fail "installed --version: status $status, output '$out', errors '$err'"
start_program
check "installed program shows its window" within 60 visible "$title"
sleep 3
command_taken --quit
program_ends "installed program ended by --quit"

# The uninstaller copies itself away and returns at once: wait for its work.
timeout 120 wine "$folder/Uninstall.exe" /S >/dev/null 2>&1
check "silent uninstall: the folder and the Start-menu entry are gone" \
  within 60 removed
finish
