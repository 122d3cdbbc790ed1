# The service interfaces, shared by every backend.
add_library(brellix_platform STATIC ${CMAKE_CURRENT_LIST_DIR}/Pointer.cpp
            ${CMAKE_CURRENT_LIST_DIR}/PixelRows.cpp ${CMAKE_CURRENT_LIST_DIR}/CaptureRows.cpp
            ${CMAKE_CURRENT_LIST_DIR}/RenewingDesktop.cpp
            ${CMAKE_CURRENT_LIST_DIR}/KeptGrabGuard.cpp ${CMAKE_CURRENT_LIST_DIR}/DamageLog.cpp)
target_include_directories(brellix_platform PUBLIC ${CMAKE_SOURCE_DIR})
