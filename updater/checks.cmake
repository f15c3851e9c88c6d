# The machine and touchpad checks of the run sequence and the verdict of the version pre-check,
# as the static library tapverk_checks (the updater and TapCheck both link it). The seam (Outside::) is left open: the program that links
# the library also links either outside_win32 or sim_notebook.

add_library(tapverk_checks STATIC
  ${CMAKE_CURRENT_LIST_DIR}/driver_checks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/machine_checks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/touchpad_checks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/precondition_checks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/check_reading.cpp
  ${CMAKE_CURRENT_LIST_DIR}/own_failure.cpp
  ${CMAKE_CURRENT_LIST_DIR}/precheck_outcome.cpp
  ${CMAKE_CURRENT_LIST_DIR}/velt_create_call.cpp)
target_include_directories(tapverk_checks PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/outside)
target_link_libraries(tapverk_checks PUBLIC misccommon velt_api squirrowinfo_exit_codes startup)

# The vendor export's calling convention is unknown: its caller must restore the stack pointer
# from its own frame (velt_create_call.cpp says why). Set here, in the directory that compiles
# the library, since source properties are seen only by that directory's targets. MSVC knows
# /Oy- for x86 only (x64 has its one convention and no frame pointer option).
if(MSVC)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/velt_create_call.cpp PROPERTIES COMPILE_OPTIONS "/Oy-")
  endif()
else()
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/velt_create_call.cpp PROPERTIES
    COMPILE_OPTIONS "-fno-omit-frame-pointer;-fno-optimize-sibling-calls")
endif()
