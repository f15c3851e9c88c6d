# What makes the two deliverables releasable: version resources and optional Authenticode
# signing, applied by the folders that create the two programs.
set(TAPVERK_SIGN_CERT "" CACHE FILEPATH "PEM certificate (chain) for Authenticode signing; empty: do not sign")
set(TAPVERK_SIGN_KEY "" CACHE FILEPATH "PEM private key matching TAPVERK_SIGN_CERT")
set(TAPVERK_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time-stamp server for the signatures (optional)")

if(WIN32 AND TAPVERK_SIGN_CERT)
  find_program(OSSLSIGNCODE osslsigncode REQUIRED)
  if(NOT EXISTS "${TAPVERK_SIGN_CERT}" OR NOT EXISTS "${TAPVERK_SIGN_KEY}")
    message(FATAL_ERROR "TAPVERK_SIGN_CERT and TAPVERK_SIGN_KEY must both name existing files")
  endif()
  message(STATUS "Signing SquirrowInfo.exe and tapverk.exe with ${TAPVERK_SIGN_CERT}")
endif()

# tapverk_finish_binary(<target> [SIGN]): makes the linked file what ships, right after the
# link. The file as linked, with its symbol table and line tables, is kept beside it as
# <file>.debug: same layout, so a crash address resolves there (<triple>-addr2line -f -C -e
# tapverk.exe.debug 0x...). The file itself loses both, and its section names are cut to eight
# characters as in any executable linked without symbols (.eh_frame's full name would need the
# symbol table's string table); the header's time stamp stays 0, as the link leaves it (objcopy
# would write the current time). With SIGN it is then signed, when signing is configured, so the
# signature covers the stripped bytes. SquirrowInfo.exe is finished before tapverk embeds it.
# Call it in the folder that creates the target (a POST_BUILD step can be added nowhere else).
function(tapverk_finish_binary target)
  if(NOT WIN32 OR MSVC)
    return()
  endif()
  cmake_parse_arguments(F "SIGN" "" "" ${ARGN})
  set(file $<TARGET_FILE:${target}>)
  set(steps
    COMMAND ${CMAKE_COMMAND} -E copy ${file} ${file}.debug
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
            ${CMAKE_OBJCOPY} --strip-all --long-section-names disable ${file})
  if(F_SIGN AND TAPVERK_SIGN_CERT)
    set(ts "")
    if(TAPVERK_SIGN_TIMESTAMP_URL)
      set(ts -ts ${TAPVERK_SIGN_TIMESTAMP_URL})
    endif()
    list(APPEND steps
      COMMAND ${OSSLSIGNCODE} sign -certs ${TAPVERK_SIGN_CERT} -key ${TAPVERK_SIGN_KEY} -h sha256
              -n "${TAPVERK_PRODUCT_NAME}" ${ts} -in ${file} -out ${file}.signed
      COMMAND ${CMAKE_COMMAND} -E rename ${file}.signed ${file})
  endif()
  add_custom_command(TARGET ${target} POST_BUILD ${steps}
    COMMENT "Stripping ${target}, its symbols kept beside it in a .debug file"
    VERBATIM)
endfunction()

