# The session bus for the desktop services of GNOME and KDE (GDBus).
if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(BRELLIX_GIO REQUIRED IMPORTED_TARGET GLOBAL gio-unix-2.0)
  add_library(brellix_sessionbus STATIC ${CMAKE_CURRENT_LIST_DIR}/SessionBus.cpp
                                        ${CMAKE_CURRENT_LIST_DIR}/SessionBus.h)
  target_include_directories(brellix_sessionbus PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(brellix_sessionbus PUBLIC PkgConfig::BRELLIX_GIO)
endif()
