# The desktop portal's restore token file: private, replaced, dropped.
if(TARGET brellix_portal)
  brellix_add_test(NAME portal_token_test LABEL unit
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/portal_token_test.cpp LIBS brellix_portal)
endif()
