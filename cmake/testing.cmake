# GoogleTest from Debian's source package, built with each tree's own compiler.
# Off for the deliverables alone: the test and benchmark folders are then not read at all.
option(TAPVERK_BUILD_TESTS "Build the test programs" ON)
enable_testing()
include(GoogleTest)

if(TAPVERK_BUILD_TESTS)
  set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest source tree")
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

# Test programs and GoogleTest are compiled for a quick build, not for speed: in the Windows
# trees' release builds -O1 instead of -O3 takes about a quarter off each test file's compile.
# The product libraries that the tests link keep the tree's own optimisation.
set(TAPVERK_TEST_CODE_OPTIONS $<$<AND:$<CXX_COMPILER_ID:GNU>,$<CONFIG:Release>>:-O1>)
if(TAPVERK_BUILD_TESTS)
  foreach(t gtest gtest_main gmock gmock_main)
    target_compile_options(${t} PRIVATE ${TAPVERK_TEST_CODE_OPTIONS})
  endforeach()
endif()

# In the Windows trees every test program reuses one precompiled header of windows.h, GoogleTest
# and GoogleMock, made once per tree: parsing them was about a third of each test file's compile
# (3.8 s against 2.5 s for a channel test file). It is made with the test programs' own options,
# without which the compiler would pass it over and read the headers as before.
if(TAPVERK_BUILD_TESTS AND WIN32)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/test_pch.cpp
       CONTENT "// The translation unit that the test programs' precompiled header is made from.\n")
  add_library(tapverk_test_pch STATIC ${CMAKE_BINARY_DIR}/test_pch.cpp)
  target_compile_options(tapverk_test_pch PRIVATE ${TAPVERK_TEST_CODE_OPTIONS})
  target_link_libraries(tapverk_test_pch PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(tapverk_test_pch PRIVATE <windows.h> <gtest/gtest.h> <gmock/gmock.h>)
endif()

# Where the tree's tests run: natively on the host; under wine64 for x86_64; under 32-bit Wine
# for i686, once on a 64-bit prefix (WOW64) and once on a 32-bit one, each test named for the
# kind it ran on (scripts/wine-env.sh, scripts/test-i686.sh).
if(NOT CMAKE_CROSSCOMPILING)
  set(TAPVERK_TEST_KINDS host)
elseif(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(TAPVERK_TEST_KINDS win64)
else()
  set(TAPVERK_TEST_KINDS wow64 win32)
endif()
set(TAPVERK_CAN_RUN_TESTS ON)

# tapverk_kind_test_name(<out> <kind> <name>): "i686.WOW64.<name>", "i686.Win32.<name>"; the
# x86_64 and host tests keep their plain names.
function(tapverk_kind_test_name out kind name)
  if(kind STREQUAL "wow64")
    set(${out} "i686.WOW64.${name}" PARENT_SCOPE)
  elseif(kind STREQUAL "win32")
    set(${out} "i686.Win32.${name}" PARENT_SCOPE)
  else()
    set(${out} "${name}" PARENT_SCOPE)
  endif()
endfunction()

# tapverk_one_per_desktop(<test> <kind>): the test needs its kind's prefix and desktop to itself.
# The x86_64 tree's run alone; each i686 kind's one at a time, the two kinds beside each other
# where 32-bit code runs directly (each in its own prefix and X screen, scripts/test-i686.sh).
function(tapverk_one_per_desktop test kind)
  if(kind STREQUAL "win64")
    set_tests_properties(${test} PROPERTIES RUN_SERIAL TRUE)
  else()
    set_tests_properties(${test} PROPERTIES RESOURCE_LOCK ${kind})
  endif()
endfunction()

# The desktops CTest hands out in the x86_64 tree (tapverk_whole_run_desktop, SERIAL suites): one,
# the session's own, unless scripts/test.sh has started more (wine_desktops_start, which rewrites
# this file and puts it back when its session ends). By hand, the tests that need a desktop thus
# take turns on the session's, whatever -j says.
if(TAPVERK_TEST_KINDS STREQUAL "win64")
  set(TAPVERK_DESKTOP_LIST ${CMAKE_BINARY_DIR}/desktops.json)
  if(NOT EXISTS ${TAPVERK_DESKTOP_LIST})
    file(WRITE ${TAPVERK_DESKTOP_LIST}
         "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"desktops\": [{\"id\": \"session\", \"slots\": 1}]}]}\n")
  endif()
  set(CTEST_RESOURCE_SPEC_FILE ${TAPVERK_DESKTOP_LIST})
endif()

# tapverk_whole_run_desktop(<test> <kind>): a whole run, which needs a desktop to itself: in the
# x86_64 tree one of the desktops CTest hands out (scripts/wine-session.sh, wine_desktops_start;
# started first, being the longest), in the i686 tree its kind's.
function(tapverk_whole_run_desktop test kind)
  if(kind STREQUAL "win64")
    set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS "desktops:1" COST 1000)
  else()
    tapverk_one_per_desktop(${test} ${kind})
  endif()
endfunction()

# tapverk_add_gtest(<name> SOURCES ... [LIBS ...] [LABELS ...] [SERIAL] [WOW64_ONLY])
# WOW64_ONLY: in the i686 tree, runs on 64-bit Windows only, what nearly every customer has; for
# suites whose code takes the same paths on both kinds (the window, the worker, the runner and
# staging with test payloads), so that the emulated route stays within CI's time.
function(tapverk_add_gtest name)
  cmake_parse_arguments(T "SERIAL;WOW64_ONLY" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${TAPVERK_TEST_CODE_OPTIONS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  if(TARGET tapverk_test_pch)
    target_precompile_headers(${name} REUSE_FROM tapverk_test_pch)
  endif()
  if(TAPVERK_TEST_KINDS STREQUAL "host" OR TAPVERK_TEST_KINDS STREQUAL "win64")
    set(props TIMEOUT 300)
    if(T_LABELS)
      list(APPEND props LABELS "${T_LABELS}")
    endif()
    # A suite whose windows need the screen to themselves: in the x86_64 tree a desktop of its
    # own, as the whole runs have; the host's run alone.
    if(T_SERIAL AND TAPVERK_TEST_KINDS STREQUAL "win64")
      list(APPEND props RESOURCE_GROUPS "desktops:1")
    elseif(T_SERIAL)
      list(APPEND props RUN_SERIAL TRUE)
    endif()
    # Discovery at test time: the build must not need a Wine prefix.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                         PROPERTIES ${props})
  else()
    # Under 32-bit Wine every process start is dear (in the emulated guest seconds), so each
    # program runs its whole suite in one process; its output names the failing case.
    set(kinds ${TAPVERK_TEST_KINDS})
    if(T_WOW64_ONLY)
      set(kinds wow64)
    endif()
    foreach(kind ${kinds})
      tapverk_kind_test_name(test ${kind} ${name})
      add_test(NAME ${test} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${test} PROPERTIES ENVIRONMENT TAPVERK_WINDOWS_KIND=${kind}
                           LABELS "i686;${kind};${T_LABELS}" TIMEOUT 1800)
      tapverk_one_per_desktop(${test} ${kind})
    endforeach()
  endif()
endfunction()
