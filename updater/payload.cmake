# The payload tapverk carries: resources 300 to 304 of type "FILE", language 1041.
# The vendor's reflash tools and firmware image come with each firmware release and are given
# as paths at configure time; without them the build embeds our substitute reflash tool and a
# placeholder image, and such a build flashes nothing. SquirrowInfo of both processors always
# comes from the build trees (scripts/build.sh builds it in both trees first).
set(_x86_tree ${TAPVERK_TREE_X86})
set(_x64_tree ${TAPVERK_TREE_X64})

include(${CMAKE_SOURCE_DIR}/sim/reflash/placeholder_image.cmake)
set(_substitute_x86 ${_x86_tree}/sim/reflash/VeltReflash_x86.exe)
set(_substitute_x64 ${_x64_tree}/sim/reflash/VeltReflash_x64.exe)

set(TAPVERK_REFLASH_X86 "" CACHE FILEPATH "Vendor reflash tool, 32-bit build (empty: our substitute)")
set(TAPVERK_REFLASH_X64 "" CACHE FILEPATH "Vendor reflash tool, 64-bit build (empty: our substitute)")
set(TAPVERK_FIRMWARE_IMAGE "" CACHE FILEPATH "Firmware image, staged as ${TAPVERK_IMAGE_NAME} (empty: placeholder)")

set(_substituted "")
foreach(_v REFLASH_X86 REFLASH_X64 FIRMWARE_IMAGE)
  if(TAPVERK_${_v})
    get_filename_component(_p "${TAPVERK_${_v}}" ABSOLUTE)
    if(NOT EXISTS "${_p}")
      message(FATAL_ERROR "TAPVERK_${_v}: no such file: ${_p}")
    endif()
    set(TAPVERK_PAYLOAD_${_v} "${_p}")
  else()
    list(APPEND _substituted ${_v})
  endif()
endforeach()
include(${CMAKE_SOURCE_DIR}/cmake/reflash_manifest.cmake)
tapverk_check_reflash_tools()
if(NOT TAPVERK_REFLASH_X86)
  set(TAPVERK_PAYLOAD_REFLASH_X86 ${_substitute_x86})
endif()
if(NOT TAPVERK_REFLASH_X64)
  set(TAPVERK_PAYLOAD_REFLASH_X64 ${_substitute_x64})
endif()
if(NOT TAPVERK_FIRMWARE_IMAGE)
  set(TAPVERK_PAYLOAD_FIRMWARE_IMAGE ${TAPVERK_PLACEHOLDER_IMAGE})
endif()
set(TAPVERK_PAYLOAD_INFOTOOL_X86 ${_x86_tree}/infotool/SquirrowInfo.exe)
set(TAPVERK_PAYLOAD_INFOTOOL_X64 ${_x64_tree}/infotool/SquirrowInfo.exe)
# TapCheck carries the same two (checktool/).
set(TAPVERK_PAYLOAD_INFOTOOL_X86 ${TAPVERK_PAYLOAD_INFOTOOL_X86} PARENT_SCOPE)
set(TAPVERK_PAYLOAD_INFOTOOL_X64 ${TAPVERK_PAYLOAD_INFOTOOL_X64} PARENT_SCOPE)

if(_substituted)
  message(NOTICE
    "tapverk payload (${TAPVERK_ARCH} tree): NOT the vendor's files. This build embeds\n"
    "  reflash tools:  ${TAPVERK_PAYLOAD_REFLASH_X86}\n"
    "                  ${TAPVERK_PAYLOAD_REFLASH_X64}\n"
    "  firmware image: ${TAPVERK_PAYLOAD_FIRMWARE_IMAGE}\n"
    "  Substituted: ${_substituted}. Our substitute reflash tool and the placeholder image\n"
    "  flash nothing. Give the real files with -DTAPVERK_REFLASH_X86=... -DTAPVERK_REFLASH_X64=...\n"
    "  -DTAPVERK_FIRMWARE_IMAGE=... (configure both Windows trees the same way).")
else()
  message(STATUS "tapverk payload: vendor files ${TAPVERK_PAYLOAD_REFLASH_X86}, ${TAPVERK_PAYLOAD_REFLASH_X64}, "
                 "${TAPVERK_PAYLOAD_FIRMWARE_IMAGE}")
endif()

set(TAPVERK_PAYLOAD_FILES
    ${TAPVERK_PAYLOAD_REFLASH_X86} ${TAPVERK_PAYLOAD_REFLASH_X64} ${TAPVERK_PAYLOAD_FIRMWARE_IMAGE}
    ${TAPVERK_PAYLOAD_INFOTOOL_X86} ${TAPVERK_PAYLOAD_INFOTOOL_X64})
set(TAPVERK_PAYLOAD_RC ${CMAKE_CURRENT_BINARY_DIR}/payload.rc)
configure_file(${CMAKE_CURRENT_LIST_DIR}/payload.rc.in ${TAPVERK_PAYLOAD_RC} @ONLY)
# A changed payload file recompiles the resources and so relinks the program.
set_source_files_properties(${TAPVERK_PAYLOAD_RC} PROPERTIES OBJECT_DEPENDS "${TAPVERK_PAYLOAD_FILES}")
