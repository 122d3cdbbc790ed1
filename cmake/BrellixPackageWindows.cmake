# The Windows packages that `cpack` makes of the Qt build: an NSIS installer,
# brellix-2.2.<n>-win64.exe, that installs both programs into
# Program Files\Brellix with a Start-menu entry and an uninstaller, and a zip
# of the same files beside it (<n> as for the Debian package; see
# cmake/BrellixPackageVersion.cmake). makensis comes from Debian's nsis.
set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME brellix)
set(CPACK_PACKAGE_VENDOR Brellix)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "click the mouse automatically on a picture")
set(CPACK_PACKAGE_VERSION_MAJOR ${PROJECT_VERSION_MAJOR})
set(CPACK_PACKAGE_VERSION_MINOR ${PROJECT_VERSION_MINOR})
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Brellix)
set(CPACK_STRIP_FILES ON)
set(CPACK_NSIS_DISPLAY_NAME Brellix)
set(CPACK_NSIS_PACKAGE_NAME Brellix)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
# A 64-bit installer (Debian's nsis has the amd64-unicode stubs): it writes
# to the 64-bit Program Files and registry without redirection, and runs
# where only 64-bit programs do, as under a 64-bit-only wine.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_MUI_ICON ${CMAKE_SOURCE_DIR}/data/windows/brellix.ico)
set(CPACK_NSIS_MUI_UNIICON ${CMAKE_SOURCE_DIR}/data/windows/brellix.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME bin\\\\brellix.exe)
# The Start-menu entry: brellix.exe under the name Brellix.
set(CPACK_PACKAGE_EXECUTABLES brellix Brellix)
set(CPACK_NSIS_URL_INFO_ABOUT "https://brellix.example.org/")
set(CPACK_NSIS_CONTACT "support@brellix.example.org")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/BrellixPackageVersion.cmake)
set(CPACK_BRELLIX_SOURCE_DIR ${CMAKE_SOURCE_DIR})
include(CPack)
