# The install tree (`cmake --install` into a scratch folder) with its
# validators, and the Debian package (`cpack -G DEB`) unpacked and run. Both
# use the whole build, as it is after the build of every target.
if(UNIX AND NOT APPLE AND NOT CMAKE_CROSSCOMPILING AND TARGET brellix AND TARGET brellix-find)
  add_test(NAME install_tree COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/install_tree_test.sh
                                     ${CMAKE_BINARY_DIR})
  add_test(NAME deb_package COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/deb_package_test.sh
                                    ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
  set_tests_properties(install_tree deb_package PROPERTIES LABELS package TIMEOUT 300)
endif()
