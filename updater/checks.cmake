# The machine and touchpad checks of the run sequence (stages 6 to 13), as the static library
# tapverk_checks. Included by updater/CMakeLists.txt, and by the checks' tests when they come
# first. The seam (Outside::) is left open: the program that links the library also links
# either outside_win32 or sim_notebook.
if(TARGET tapverk_checks OR NOT WIN32)
  return()
endif()

add_library(tapverk_checks STATIC
  ${CMAKE_CURRENT_LIST_DIR}/driver_checks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/machine_checks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/touchpad_checks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/precondition_checks.cpp)
target_include_directories(tapverk_checks PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/outside
                           ${CMAKE_SOURCE_DIR}/infotool)
target_link_libraries(tapverk_checks PUBLIC misccommon)
