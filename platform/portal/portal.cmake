# The desktop portals (xdg-desktop-portal): a remote-desktop session with a
# screen cast on it, for desktops whose own services are absent or refused.
# Over the session bus (GDBus); the frames come through PipeWire as on
# GNOME. The restore token's folder comes from Qt where the build has Qt.
if(NOT WIN32)
  set(brellix_portal_sources PortalRequest.cpp PortalSession.cpp PortalScreen.cpp
                             PortalPointer.cpp RestoreToken.cpp)
  if(BRELLIX_WITH_QT)
    list(APPEND brellix_portal_sources PortalConfigFolderQt.cpp)
  else()
    list(APPEND brellix_portal_sources PortalConfigFolderPlain.cpp)
  endif()
  list(TRANSFORM brellix_portal_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
  add_library(brellix_portal STATIC ${brellix_portal_sources})
  target_link_libraries(brellix_portal PUBLIC brellix_platform brellix_gnome brellix_sessionbus)
  if(BRELLIX_WITH_QT)
    target_link_libraries(brellix_portal PRIVATE Qt6::Core)
  endif()
endif()
