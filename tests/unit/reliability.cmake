# Reliability: the fuzz checks replayed over the seed corpus and the inputs
# that once failed them; bad input at the click engine's edges; a long click
# run whose heap must stay flat.
set(brellix_fuzz_dir ${CMAKE_SOURCE_DIR}/fuzz)
brellix_add_test(
  NAME reliability_inputs_test
  LABEL unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/reliability_inputs_test.cpp
          ${brellix_fuzz_dir}/CheckBmpStream.cpp
          ${brellix_fuzz_dir}/CheckBase64.cpp
          ${brellix_fuzz_dir}/CheckFindFile.cpp
          ${brellix_fuzz_dir}/CheckDefinitionFile.cpp
  LIBS brellix_engine brellix_bitmap_screen brellix_bmpfile)
target_compile_definitions(reliability_inputs_test
                           PRIVATE BRELLIX_FUZZ_CORPUS="${brellix_fuzz_dir}/corpus")

if(BRELLIX_WITH_QT)
  brellix_add_test(
    NAME reliability_edges_test
    LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/reliability_main.cpp
            ${CMAKE_CURRENT_LIST_DIR}/reliability_edges_test.cpp
    LIBS brellix_engine_qt brellix_fake Qt6::Core)
  # Counts every allocation of its own process: an executable of its own.
  brellix_add_test(
    NAME reliability_longrun_test
    LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/reliability_main.cpp
            ${CMAKE_CURRENT_LIST_DIR}/reliability_longrun_test.cpp
    LIBS brellix_engine_qt brellix_fake Qt6::Core)
endif()
