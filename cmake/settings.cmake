# The build settings: the one place that holds the values a release build must replace.
# The defaults are development values that the simulators share. Pass the real ones at
# configure time (-DTAPVERK_DRIVER_GUID=... or a -C settings file kept outside the repository).
set(TAPVERK_DRIVER_GUID   "{6B0E4A31-2D7C-4F59-9C3E-81A4D2F07B15}" CACHE STRING "Device interface class GUID of the system interface driver")
set(TAPVERK_AUTH_KEY      "3F8A1C7E54B2096DE1A47C3B98F0652D" CACHE STRING "Handshake authentication key, 16 bytes as 32 hex digits")
set(TAPVERK_CONFIRM_WORD1 "0x5A17C3E9" CACHE STRING "First handshake confirmation word")
set(TAPVERK_CONFIRM_WORD2 "0xB40D6F28" CACHE STRING "Second handshake confirmation word")
set(TAPVERK_VELT_CLSID    "{D3A9F1C2-7B4E-4E8A-9F21-5C6B0A7E3D14}" CACHE STRING "Class id of the vendor touchpad API object")
set(TAPVERK_VELT_IID_API  "{8E2C4B7A-1F3D-4A6E-B5C9-0D7E2F1A9B36}" CACHE STRING "Interface id of VeltApi")
set(TAPVERK_VELT_IID_DEVICE "{4F7B2E91-C6A3-4D58-8E0B-7A1C9D3F5E62}" CACHE STRING "Interface id of VeltDevice")
set(SUPPORT_PHONE_NUMBER  "0120-000-000" CACHE STRING "Support centre telephone number shown in the contact text")

# The firmware package: the build it replaces, the build it installs (Squirrow IDs) and the
# file name of its image. The program, the simulators, the tests and the scripts all take them
# from here (generated/build_settings.h and generated/build_settings.sh).
set(TAPVERK_OLD_BUILD     "1734509" CACHE STRING "Squirrow ID of the firmware build that the package replaces")
set(TAPVERK_NEW_BUILD     "2362722" CACHE STRING "Squirrow ID of the firmware build that the package installs")
set(TAPVERK_IMAGE_NAME    "PR2362722-kq5180-006-0427.img" CACHE STRING "File name of the firmware image")

# Each setting is checked for its form here, at configure time, with an error that names it:
# a wrong value would otherwise build a program that fails on every notebook.
set(_hex "[0-9A-Fa-f]")
foreach(v TAPVERK_DRIVER_GUID TAPVERK_VELT_CLSID TAPVERK_VELT_IID_API TAPVERK_VELT_IID_DEVICE)
  if(NOT ${v} MATCHES "^{${_hex}${_hex}${_hex}${_hex}${_hex}${_hex}${_hex}${_hex}-(${_hex}${_hex}${_hex}${_hex}-)(${_hex}${_hex}${_hex}${_hex}-)(${_hex}${_hex}${_hex}${_hex}-)${_hex}${_hex}${_hex}${_hex}${_hex}${_hex}${_hex}${_hex}${_hex}${_hex}${_hex}${_hex}}$")
    message(FATAL_ERROR "${v} must be a GUID in braces, {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}: '${${v}}'")
  endif()
endforeach()
if(NOT TAPVERK_AUTH_KEY MATCHES "^${_hex}+$")
  message(FATAL_ERROR "TAPVERK_AUTH_KEY must be 32 hex digits (16 bytes): '${TAPVERK_AUTH_KEY}'")
endif()
string(LENGTH "${TAPVERK_AUTH_KEY}" _len)
if(NOT _len EQUAL 32)
  message(FATAL_ERROR "TAPVERK_AUTH_KEY must be 32 hex digits (16 bytes), not ${_len}")
endif()
foreach(w TAPVERK_CONFIRM_WORD1 TAPVERK_CONFIRM_WORD2)
  # A 32-bit word: at most eight hex digits.
  if(NOT ${w} MATCHES "^0x${_hex}+$" OR ${w} MATCHES "^0x${_hex}${_hex}${_hex}${_hex}${_hex}${_hex}${_hex}${_hex}.")
    message(FATAL_ERROR "${w} must be a 32-bit hex number such as 0x12345678: '${${w}}'")
  endif()
endforeach()
if(NOT SUPPORT_PHONE_NUMBER MATCHES "^[-0-9() +]+$")
  message(FATAL_ERROR "SUPPORT_PHONE_NUMBER may hold digits, spaces, '+', '-' and parentheses only")
endif()
# Squirrow IDs as the firmware ID tool prints them: decimal, no leading zero, and within the
# range its mapping of a raw build yields. Any other value could never match a touchpad.
foreach(b OLD NEW)
  if(NOT TAPVERK_${b}_BUILD MATCHES "^[1-9][0-9]*$" OR TAPVERK_${b}_BUILD LESS 75000
     OR TAPVERK_${b}_BUILD GREATER 16777215)
    message(FATAL_ERROR "TAPVERK_${b}_BUILD must be a Squirrow ID as SquirrowInfo prints it: decimal, "
                        "no leading zero, from 75000 to 16777215: '${TAPVERK_${b}_BUILD}'")
  endif()
endforeach()
if(TAPVERK_OLD_BUILD EQUAL TAPVERK_NEW_BUILD)
  message(FATAL_ERROR "TAPVERK_OLD_BUILD and TAPVERK_NEW_BUILD are the same build (${TAPVERK_NEW_BUILD}): "
                      "the package would replace a build with itself")
endif()
# A plain file name: it is staged beside the reflash tool and named on its command line.
string(TOUPPER "${TAPVERK_IMAGE_NAME}" _upper)
if(NOT TAPVERK_IMAGE_NAME MATCHES "^[A-Za-z0-9][-_.A-Za-z0-9]*$" OR TAPVERK_IMAGE_NAME MATCHES "\\.$"
   OR _upper MATCHES "^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\.|$)")
  message(FATAL_ERROR "TAPVERK_IMAGE_NAME must be a plain file name (letters, digits, '-', '_' and '.', "
                      "starting with a letter or digit, no device name): '${TAPVERK_IMAGE_NAME}'")
endif()
string(LENGTH "${TAPVERK_IMAGE_NAME}" _len)
if(_len GREATER 100)
  message(FATAL_ERROR "TAPVERK_IMAGE_NAME is longer than 100 characters")
endif()

# "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" -> "{ 0x..., 0x..., 0x..., { 0x.., ... } }"
function(tapverk_guid_initializer guid out)
  string(REGEX REPLACE "[{}-]" "" hex "${guid}")
  string(SUBSTRING "${hex}" 0 8 d1)
  string(SUBSTRING "${hex}" 8 4 d2)
  string(SUBSTRING "${hex}" 12 4 d3)
  set(bytes "")
  foreach(i RANGE 16 30 2)
    string(SUBSTRING "${hex}" ${i} 2 b)
    list(APPEND bytes "0x${b}")
  endforeach()
  list(JOIN bytes ", " bytes)
  set(${out} "{ 0x${d1}, 0x${d2}, 0x${d3}, { ${bytes} } }" PARENT_SCOPE)
endfunction()

tapverk_guid_initializer("${TAPVERK_DRIVER_GUID}" BUILD_DRIVER_GUID_INIT)
tapverk_guid_initializer("${TAPVERK_VELT_CLSID}" BUILD_VELT_CLSID_INIT)
tapverk_guid_initializer("${TAPVERK_VELT_IID_API}" BUILD_VELT_IID_API_INIT)
tapverk_guid_initializer("${TAPVERK_VELT_IID_DEVICE}" BUILD_VELT_IID_DEVICE_INIT)

set(_bytes "")
foreach(i RANGE 0 30 2)
  string(SUBSTRING "${TAPVERK_AUTH_KEY}" ${i} 2 b)
  list(APPEND _bytes "0x${b}")
endforeach()
list(JOIN _bytes ", " BUILD_AUTH_KEY_BYTES)
foreach(b OLD NEW)
  # The raw value a touchpad reports for that ID (SquirrowInfo's mapping turned round): what
  # the simulated touchpad plays.
  math(EXPR _raw "(((${TAPVERK_${b}_BUILD} >> 16) & 0xFF) | (((${TAPVERK_${b}_BUILD} >> 12) & 0xF) << 8)
                   | ((${TAPVERK_${b}_BUILD} & 0xFFF) << 16)) + 0x10000000" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${_raw}" 3 7 _raw)
  string(TOUPPER "${_raw}" _raw)
  set(BUILD_${b}_RAW_BUILD "0x0${_raw}")
endforeach()
# The reflash tool's command line: silent, the image in the working folder.
set(BUILD_REFLASH_PARAMETERS "/S 2 /F 0 /W 2 /I ${TAPVERK_IMAGE_NAME}")

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.sh.in ${CMAKE_BINARY_DIR}/generated/build_settings.sh @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
include_directories(${CMAKE_BINARY_DIR}/generated)
