# The pixel buffer and its searches.
brellix_add_test(NAME image_bitmapdata_test LABEL unit
                 SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_bitmapdata_test.cpp
                 LIBS brellix_image brellix_fake)
brellix_add_test(NAME image_search_test LABEL unit
                 SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_search_test.cpp
                         ${CMAKE_CURRENT_LIST_DIR}/image_search_reference_test.cpp
                 LIBS brellix_image)
if(BRELLIX_WITH_QT)
  brellix_add_test(NAME image_bitmapqt_test LABEL unit
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_bitmapqt_test.cpp
                   LIBS brellix_image_qt)
endif()
