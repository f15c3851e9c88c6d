# The machine and touchpad checks of the run sequence (stages 6 to 13), as the static library
# tapverk_checks. Included by updater/CMakeLists.txt; the test folder includes it too when it
# is configured on its own. The seam (Outside::) is left open: the program that links the
# library also links either outside_win32 or sim_notebook.
if(TARGET tapverk_checks OR NOT WIN32)
  return()
endif()

set(_checks_sources ${CMAKE_CURRENT_LIST_DIR}/machine_checks.cpp)
# The driver checks need the channel, the touchpad check the vendor API declarations.
if(TARGET misccommon)
  list(APPEND _checks_sources ${CMAKE_CURRENT_LIST_DIR}/driver_checks.cpp)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/infotool/velt_api.h)
  list(APPEND _checks_sources ${CMAKE_CURRENT_LIST_DIR}/touchpad_checks.cpp)
endif()
if(TARGET misccommon AND EXISTS ${CMAKE_SOURCE_DIR}/infotool/velt_api.h)
  list(APPEND _checks_sources ${CMAKE_CURRENT_LIST_DIR}/precondition_checks.cpp)
endif()

add_library(tapverk_checks STATIC ${_checks_sources})
target_include_directories(tapverk_checks PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/outside
                           ${CMAKE_SOURCE_DIR}/infotool)
if(TARGET misccommon)
  target_link_libraries(tapverk_checks PUBLIC misccommon)
endif()
unset(_checks_sources)
