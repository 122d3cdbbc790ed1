# The X11 screen grab and pointer, each test on a private Xvfb of its own.
if(TARGET brellix_native)
  brellix_add_test(NAME x11_services_test LABEL x11
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/x11_capture_test.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/x11_pointer_test.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/x11_test_server.cpp
                   LIBS brellix_native brellix_image)
endif()

# The searches and the picture finder against the reference scan, on a real
# screen grab.
if(TARGET brellix_native)
  brellix_add_test(NAME x11_search_reference_test LABEL x11
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/x11_search_reference_test.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/x11_test_server.cpp
                   LIBS brellix_native brellix_engine)
endif()

# Damage tracking: after every change on a real screen the finder that keeps
# its grab answers as a fresh grab and search does.
if(TARGET brellix_native)
  brellix_add_test(NAME x11_damage_test LABEL x11
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/x11_damage_test.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/x11_test_server.cpp
                   LIBS brellix_native brellix_engine)
endif()
