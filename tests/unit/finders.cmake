# The screen point finders, the similarity rule, colour texts and picture text.
brellix_add_test(NAME finders_test LABEL unit
                 SOURCES ${CMAKE_CURRENT_LIST_DIR}/finders_test.cpp
                         ${CMAKE_CURRENT_LIST_DIR}/finders_lost_test.cpp
                 LIBS brellix_engine brellix_fake)
brellix_add_test(NAME picturetext_test LABEL unit
                 SOURCES ${CMAKE_CURRENT_LIST_DIR}/picturetext_test.cpp
                 LIBS brellix_engine)
