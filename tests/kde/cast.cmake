# The KDE screen that reads a screen-cast stream, on a PipeWire stream of the
# test's own (inside the session of scripts/kdesession.sh, whose PipeWire
# links the streams).
if(TARGET brellix_kde)
  brellix_add_test(NAME kde_cast_test LABEL kde
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/kde_cast_test.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/PipeWireSource.cpp
                   LIBS brellix_kde brellix_engine PkgConfig::BRELLIX_PIPEWIRE)
endif()
