# Run by `cmake --install` (and by cpack): installs the desktop entries with
# the absolute path of the installed programs in their Exec lines. KWin
# gives its screenshots and fake input only to a program whose installed
# entry names its executable, and KWin 5.27 compares that path as it is: a
# bare "brellix" never matches. The path is the one the running system sees,
# the install prefix without DESTDIR (the staging of a package).
#
# Set by the install code before this script: BRELLIX_ENTRY_SOURCE_DIR,
# BRELLIX_ENTRY_NAMES, BRELLIX_ENTRY_BINDIR, BRELLIX_ENTRY_DATADIR and
# BRELLIX_ENTRY_WORK_DIR (a folder of the build for the written entries).
set(bindir "${BRELLIX_ENTRY_BINDIR}")
if(NOT IS_ABSOLUTE "${bindir}")
  set(bindir "${CMAKE_INSTALL_PREFIX}/${bindir}")
endif()
set(datadir "${BRELLIX_ENTRY_DATADIR}")
if(NOT IS_ABSOLUTE "${datadir}")
  set(datadir "${CMAKE_INSTALL_PREFIX}/${datadir}")
endif()
file(MAKE_DIRECTORY "${BRELLIX_ENTRY_WORK_DIR}")
set(written)
foreach(name IN LISTS BRELLIX_ENTRY_NAMES)
  # The whole text, so that list separators in it (Categories=...;) stay.
  file(READ "${BRELLIX_ENTRY_SOURCE_DIR}/${name}" text)
  string(REGEX REPLACE "(^|\n)Exec=([^/\n][^\n]*)" "\\1Exec=${bindir}/\\2" text "${text}")
  file(WRITE "${BRELLIX_ENTRY_WORK_DIR}/${name}" "${text}")
  list(APPEND written "${BRELLIX_ENTRY_WORK_DIR}/${name}")
endforeach()
# file(INSTALL) adds DESTDIR and records the files in the install manifest.
file(INSTALL DESTINATION "${datadir}/applications" TYPE FILE FILES ${written})
