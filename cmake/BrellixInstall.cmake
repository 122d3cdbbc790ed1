# What `cmake --install` puts on a Linux system, and the Debian package that
# `cpack -G DEB` makes of it: the two programs, the desktop entry, the icon,
# the file type of saved click definitions with its icon, the AppStream
# metadata, the manual pages and the help page.
include(GNUInstallDirs)

foreach(program brellix brellix-find)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The help page that Help opens; the program looks for it in
# ../share/doc/brellix beside its own folder, on every system.
install(FILES ${CMAKE_SOURCE_DIR}/data/help/index.html
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/brellix)

if(WIN32)
  include(${CMAKE_SOURCE_DIR}/cmake/BrellixPackageWindows.cmake)
  return()
endif()
if(NOT UNIX OR APPLE)
  return()
endif()

set(brellix_data ${CMAKE_SOURCE_DIR}/data)
set(brellix_app_id org.example.Brellix)
# The second entry is not shown in menus: it tells KDE Plasma's KWin which of
# its restricted services (screenshots, fake input) the installed
# brellix-find may use, as the first does for brellix.
# Both carry the installed programs' absolute paths, written at install time
# (cmake/BrellixDesktopEntries.cmake).
install(CODE "set(BRELLIX_ENTRY_SOURCE_DIR \"${brellix_data}\")
set(BRELLIX_ENTRY_NAMES \"${brellix_app_id}.desktop;${brellix_app_id}.Find.desktop\")
set(BRELLIX_ENTRY_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
set(BRELLIX_ENTRY_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
set(BRELLIX_ENTRY_WORK_DIR \"${CMAKE_BINARY_DIR}/desktop-entries\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/BrellixDesktopEntries.cmake)
install(FILES ${brellix_data}/${brellix_app_id}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# application/x-brellix, *.brellix. The Debian package needs no script of
# its own for the MIME database: shared-mime-info's trigger on
# /usr/share/mime/packages runs update-mime-database when the package is
# installed or removed, as desktop-file-utils' does for the entry's MimeType.
install(FILES ${brellix_data}/${brellix_app_id}.mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME ${brellix_app_id}.xml)
install(FILES ${brellix_data}/application-x-brellix.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/mimetypes)
install(FILES ${brellix_data}/${brellix_app_id}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${brellix_data}/brellix.1 ${brellix_data}/brellix-find.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The package: brellix_2.2.<n>_amd64.deb, where <n> counts the commits of the
# source tree when cpack runs (0 outside a git checkout); see
# cmake/BrellixPackageVersion.cmake.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brellix)
set(CPACK_PACKAGE_VENDOR Brellix)
set(CPACK_PACKAGE_CONTACT "Brellix <support@brellix.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "click the mouse automatically on a picture")
set(CPACK_PACKAGE_DESCRIPTION
    "Brellix clicks the mouse on a picture whenever it appears on the screen:\n\
a small picture captured from the screen is looked for in the whole screen or\n\
a rectangle, with a chosen similarity, at a fixed or random interval. A tray\n\
icon, hot keys and remote commands reach the running program. brellix-find\n\
runs the same picture search from the command line.")
set(CPACK_PACKAGE_VERSION_MAJOR ${PROJECT_VERSION_MAJOR})
set(CPACK_PACKAGE_VERSION_MINOR ${PROJECT_VERSION_MINOR})
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://brellix.example.org/")
# The library packages come from the programs' shared libraries
# (dpkg-shlibdeps). Qt loads its X11 platform plugin at run time, so no
# library names that package: it is added by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Help and the About box's links hand their addresses to xdg-open. On a
# wlroots Wayland desktop the windows use Qt's Wayland platform, and fall back
# to XWayland without it.
# shared-mime-info makes the .brellix type known (through its trigger).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-wayland, shared-mime-info")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/BrellixPackageVersion.cmake)
# Compressed manual pages, the copyright file and the changelog, in the package only
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/BrellixPackageDocs.cmake)
set(CPACK_BRELLIX_SOURCE_DIR ${CMAKE_SOURCE_DIR})
include(CPack)
