# What makes the two deliverables releasable: version resources and optional Authenticode
# signing. Applied after every folder is configured (deferred from the top CMakeLists.txt).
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

# Signs a target's file in place right after it is linked, so that SquirrowInfo.exe is
# already signed when tapverk embeds it, and tapverk.exe is signed last. Call it in the
# folder that creates the target (a POST_BUILD step can be added nowhere else).
function(tapverk_sign_after_build target)
  if(NOT WIN32 OR NOT TAPVERK_SIGN_CERT)
    return()
  endif()
  set(ts "")
  if(TAPVERK_SIGN_TIMESTAMP_URL)
    set(ts -ts ${TAPVERK_SIGN_TIMESTAMP_URL})
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${OSSLSIGNCODE} sign -certs ${TAPVERK_SIGN_CERT} -key ${TAPVERK_SIGN_KEY} -h sha256
            -n "${TAPVERK_PRODUCT_NAME}" ${ts} -in $<TARGET_FILE:${target}> -out $<TARGET_FILE:${target}>.signed
    COMMAND ${CMAKE_COMMAND} -E rename $<TARGET_FILE:${target}>.signed $<TARGET_FILE:${target}>
    COMMENT "Signing $<TARGET_FILE_NAME:${target}>"
    VERBATIM)
endfunction()

function(tapverk_release_targets)
  if(TARGET SquirrowInfo)
    tapverk_add_version_resource(SquirrowInfo DESCRIPTION "タッチパッド ファームウェア ID ツール"
                                 ORIGINAL_FILENAME "SquirrowInfo.exe")
  endif()
  foreach(t tapverk tapverk_sim)
    if(TARGET ${t})
      tapverk_add_version_resource(${t} DESCRIPTION "タッチパッド ファームウェア アップデート"
                                   ORIGINAL_FILENAME "${t}.exe")
    endif()
  endforeach()
endfunction()
