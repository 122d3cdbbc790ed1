# The fast paths of the searches in every kernel flavour.
brellix_add_test(NAME image_speedpaths_test LABEL unit
                 SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_speedpaths_test.cpp
                 LIBS brellix_image)

# The same on real grabs of the X test session (scripts/xsession.sh).
if(TARGET brellix_native)
  brellix_add_test(NAME image_speedpaths_x11_test LABEL x11
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_speedpaths_x11.cpp
                   LIBS brellix_engine brellix_native brellix_image)
endif()

# The searches held to a plain scan's count of comparisons, with the count
# compiled in: the constructed bad cases and the seeds of the fuzz target
# that looks for more.
brellix_add_test(NAME image_searchcost_test LABEL unit
                 SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_searchcost_test.cpp
                         ${CMAKE_SOURCE_DIR}/fuzz/CheckSearchCost.cpp
                 LIBS brellix_image_counted)
target_compile_definitions(image_searchcost_test
                           PRIVATE BRELLIX_FUZZ_CORPUS="${CMAKE_SOURCE_DIR}/fuzz/corpus")
