# Run by cpack once it has installed the files into its staging folder, before
# it packs them: the documentation a Debian package carries. The manual pages
# are compressed (gzip -9n: no name, no time stamp, so the same pages make the
# same bytes), and usr/share/doc/brellix gets the machine-readable copyright
# file (data/copyright) and a changelog naming the version and its commit.
set(brellix_usr ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})

file(GLOB_RECURSE brellix_pages ${brellix_usr}/share/man/*.[1-9])
foreach(page ${brellix_pages})
  execute_process(COMMAND gzip -9nf ${page} RESULT_VARIABLE brellix_status)
  if(NOT brellix_status EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${page} failed")
  endif()
endforeach()

set(brellix_doc ${brellix_usr}/share/doc/${CPACK_PACKAGE_NAME})
file(MAKE_DIRECTORY ${brellix_doc})
file(COPY ${CPACK_BRELLIX_SOURCE_DIR}/data/copyright DESTINATION ${brellix_doc}
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The changelog's one entry: the version, the commit it was made from and that
# commit's date (outside a git checkout, the time of packing).
set(brellix_commit "")
set(brellix_date "")
find_program(brellix_git git)
if(brellix_git)
  execute_process(COMMAND ${brellix_git} -C ${CPACK_BRELLIX_SOURCE_DIR} log -1 --format=%H%n%aD
                  OUTPUT_VARIABLE brellix_head OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE brellix_status ERROR_QUIET)
  if(brellix_status EQUAL 0)
    string(REPLACE "\n" ";" brellix_head "${brellix_head}")
    list(GET brellix_head 0 brellix_commit)
    list(GET brellix_head 1 brellix_date)
  endif()
endif()
if(brellix_date STREQUAL "")
  execute_process(COMMAND date -R OUTPUT_VARIABLE brellix_date OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(brellix_change "Built from a source tree outside git.")
else()
  set(brellix_change "Built from commit ${brellix_commit}.")
endif()
file(WRITE ${brellix_doc}/changelog
     "${CPACK_PACKAGE_NAME} (${CPACK_DEBIAN_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
     "  * ${brellix_change}\n\n"
     " -- ${CPACK_PACKAGE_CONTACT}  ${brellix_date}\n")
execute_process(COMMAND gzip -9nf ${brellix_doc}/changelog RESULT_VARIABLE brellix_status)
if(NOT brellix_status EQUAL 0)
  message(FATAL_ERROR "gzip -9n ${brellix_doc}/changelog failed")
endif()
