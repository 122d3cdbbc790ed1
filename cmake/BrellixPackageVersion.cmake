# Read by cpack when it makes the package: the version's third number is the
# count of commits in the source tree's git history at that moment, so that a
# package made after more commits always has the higher version.
set(brellix_commits 0)
find_program(brellix_git git)
if(brellix_git)
  execute_process(COMMAND ${brellix_git} -C ${CPACK_BRELLIX_SOURCE_DIR} rev-list --count HEAD
                  OUTPUT_VARIABLE brellix_count OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE brellix_status ERROR_QUIET)
  if(brellix_status EQUAL 0 AND brellix_count MATCHES "^[0-9]+$")
    set(brellix_commits ${brellix_count})
  endif()
endif()
set(CPACK_PACKAGE_VERSION
    "${CPACK_PACKAGE_VERSION_MAJOR}.${CPACK_PACKAGE_VERSION_MINOR}.${brellix_commits}")
set(CPACK_PACKAGE_VERSION_PATCH ${brellix_commits})
set(CPACK_DEBIAN_PACKAGE_VERSION ${CPACK_PACKAGE_VERSION})
# The Windows installer and zip: brellix-2.2.<n>-win64.exe and .zip.
if(CPACK_SYSTEM_NAME STREQUAL "win64")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-win64")
endif()
