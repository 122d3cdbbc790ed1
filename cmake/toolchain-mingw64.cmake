# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads).
#
# Without Qt (the Qt-free core, the Win32 screen and pointer services,
# brellix-find.exe and the win32 tests):
#
#   cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
#
# With the program's windows, against the static Qt for Windows that
# scripts/qt-windows.sh builds from Debian's qtbase source (Qt's own toolchain
# file chains to this one):
#
#   qt=$(scripts/qt-windows.sh)
#   cmake -S . -B build-win32-qt -G Ninja -DCMAKE_TOOLCHAIN_FILE=$qt/lib/cmake/Qt6/qt.toolchain.cmake \
#     -DQT_CHAINLOAD_TOOLCHAIN_FILE=$PWD/cmake/toolchain-mingw64.cmake -DBRELLIX_WITH_QT=ON
#
# scripts/qt-windows.sh builds Qt itself with this file too. Debian ships no
# Qt for mingw, so the program's windows and the benchmarks stay out unless
# that Qt is named. The executables are linked statically (libgcc, libstdc++,
# winpthread) so that they run under wine without looking for the compiler's
# DLLs; wine runs the tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BRELLIX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BRELLIX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRELLIX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BRELLIX_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BRELLIX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest starts every test executable through wine.
find_program(BRELLIX_WINE wine)
if(BRELLIX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BRELLIX_WINE})
endif()

set(BRELLIX_WITH_QT OFF CACHE BOOL "Build the Qt program and its tests")
set(BRELLIX_BENCH OFF CACHE BOOL "Build the benchmarks")
