# The X11 desktop services of the Linux build: screen grab and pointer.
if(NOT WIN32)
  find_package(X11 REQUIRED)
  foreach(part Xext Xtst Xrandr)
    if(NOT TARGET X11::${part})
      message(FATAL_ERROR "X11 library ${part} is missing (see scripts/packages)")
    endif()
  endforeach()
  set(brellix_x11_sources X11Display.cpp X11PixelConvert.cpp X11Screen.cpp X11Pointer.cpp)
  list(TRANSFORM brellix_x11_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
  add_library(brellix_x11 STATIC ${brellix_x11_sources})
  target_link_libraries(brellix_x11 PUBLIC brellix_platform X11::X11 X11::Xext X11::Xtst
                                           X11::Xrandr)
endif()
