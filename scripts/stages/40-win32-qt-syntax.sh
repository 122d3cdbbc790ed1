#!/usr/bin/env bash
# The Qt side of the Windows build: there is no Qt for mingw-w64 here, so the
# Windows cross build (50-win32.sh) leaves the program's windows, its start
# and the Win32 hot keys out. This stage checks that code, Windows branches
# included (_WIN32 and Q_OS_WIN defined), with the mingw-w64 compiler against
# the installed Qt headers: a syntax and type check, nothing is linked. Fails
# on any error or warning.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

cxx=x86_64-w64-mingw32-g++-posix
command -v "$cxx" >/dev/null || { echo "win32-qt: $cxx is missing" >&2; exit 1; }
qt_headers=$(qmake6 -query QT_INSTALL_HEADERS 2>/dev/null || true)
[[ -d "$qt_headers/QtWidgets" ]] || { echo "win32-qt: no Qt 6 headers found" >&2; exit 1; }

flags=(-fsyntax-only -std=c++20 -Wall -Wextra -Werror -DWIN32_LEAN_AND_MEAN -DNOMINMAX
  -DQT_NO_DEBUG -DQT_CORE_LIB -DQT_GUI_LIB -DQT_WIDGETS_LIB -I"$root"
  -isystem "$qt_headers" -isystem "$qt_headers/QtCore" -isystem "$qt_headers/QtGui"
  -isystem "$qt_headers/QtWidgets" -isystem "$qt_headers/QtNetwork" -DQT_NETWORK_LIB)

# The headers must take their Windows branches, or the check proves nothing.
printf '#include <QtGlobal>\n#if !defined(Q_OS_WIN) || !defined(_WIN32)\n#error not Windows\n#endif\n' |
  "$cxx" "${flags[@]}" -x c++ -

# Every source of the Qt side that is built for Windows: the start, the
# windows, and of the click engine and the Win32 backend the files that use
# Qt (the click controller, the links, the hot keys). Other backends, and the
# files that only Unix builds take (*Unix.cpp), stay out.
mapfile -t sources < <(
  ls app/*.cpp ui/*.cpp | grep -v 'Unix\.cpp$'
  grep -l '^#include <Q' engine/*.cpp platform/win32/*.cpp
)
[[ ${#sources[@]} -gt 0 ]] || { echo "win32-qt: no sources found" >&2; exit 1; }
started=$SECONDS
printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -n 1 "$cxx" "${flags[@]}"
echo "win32-qt: ${#sources[@]} files checked in $((SECONDS - started)) s"
