# The .brellix file: its reader and writer, plain C++ (also run under wine).
brellix_add_test(NAME definitionfile_test LABEL unit
                 SOURCES ${CMAKE_CURRENT_LIST_DIR}/definitionfile_test.cpp
                 LIBS brellix_engine)
