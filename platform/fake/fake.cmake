# Deterministic stand-ins for the desktop, for tests.
add_library(brellix_fake STATIC ${CMAKE_CURRENT_LIST_DIR}/FakeScreen.cpp
            ${CMAKE_CURRENT_LIST_DIR}/FakePointer.cpp)
target_link_libraries(brellix_fake PUBLIC brellix_platform)
