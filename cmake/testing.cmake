# GoogleTest from Debian's source package, built with each tree's own compiler.
option(TAPVERK_BUILD_TESTS "Build the test programs" ON)
enable_testing()
include(GoogleTest)

if(TAPVERK_BUILD_TESTS)
  set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest source tree")
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

# Tests can only run where the binaries can: natively on the host, under wine64 for x86_64.
# The i686 tree builds its tests (so they keep compiling) but registers none.
if(NOT CMAKE_CROSSCOMPILING OR CMAKE_CROSSCOMPILING_EMULATOR)
  set(TAPVERK_CAN_RUN_TESTS ON)
else()
  set(TAPVERK_CAN_RUN_TESTS OFF)
endif()

# tapverk_add_gtest(<name> SOURCES ... [LIBS ...] [LABELS ...] [SERIAL])
function(tapverk_add_gtest name)
  cmake_parse_arguments(T "SERIAL" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT TAPVERK_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  if(TAPVERK_CAN_RUN_TESTS)
    set(props TIMEOUT 300)
    if(T_LABELS)
      list(APPEND props LABELS "${T_LABELS}")
    endif()
    if(T_SERIAL)
      list(APPEND props RUN_SERIAL TRUE)
    endif()
    # Discovery at test time: the build must not need a Wine prefix.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                         PROPERTIES ${props})
  endif()
endfunction()
