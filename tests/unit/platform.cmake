# The damage log and the kept-grab guard shared by the screen services.
brellix_add_test(NAME platform_damage_test LABEL unit
                 SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_damage_test.cpp
                 LIBS brellix_platform)
