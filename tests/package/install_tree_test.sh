#!/usr/bin/env bash
# `cmake --install` of the build into a scratch folder: the files it puts
# there, the validators of the desktop entry and the AppStream metadata, the
# manual pages and the installed programs.
#
# Usage: install_tree_test.sh BUILD_DIR
set -uo pipefail
build=$1
source "$(dirname "$0")/checks.sh"

# Installed with DESTDIR under the usual prefix, as a distribution does...
DESTDIR="$scratch/destdir" cmake --install "$build" --prefix /usr >"$scratch/install.log" 2>&1 ||
  fail "cmake --install with DESTDIR: $(cat "$scratch/install.log")"
check_tree "$scratch/destdir/usr" /usr
# ... and into a prefix of the user's own.
cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1 ||
  fail "cmake --install --prefix: $(cat "$scratch/install.log")"
check_tree "$scratch/prefix"
finish
