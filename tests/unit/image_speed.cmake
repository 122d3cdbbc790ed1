# The fast paths of the searches in every kernel flavour.
brellix_add_test(NAME image_speedpaths_test LABEL unit
                 SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_speedpaths_test.cpp
                 LIBS brellix_image)
