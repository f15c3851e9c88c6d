# What makes the two deliverables releasable: version resources and optional Authenticode
# signing, applied by the folders that create the two programs.
# Signing: the key stays on a token (a USB token, an HSM or a cloud HSM) reached through its
# PKCS#11 module; the build never sees it, only its RFC 7512 URI. The token PIN comes from the
# environment variable TAPVERK_SIGN_PIN at build time and is read by cmake/sign.sh alone: it is
# never a cache entry, never written to a generated file, never on a command line. For
# throwaway test certificates the key may instead be an encrypted PEM file whose passphrase is
# TAPVERK_SIGN_PIN; an unencrypted key file is refused.
set(TAPVERK_SIGN_CERT "" CACHE FILEPATH "PEM certificate chain for Authenticode signing; empty: do not sign")
set(TAPVERK_SIGN_KEY "" CACHE STRING
    "The signing key: a pkcs11: URI of the key on the token, or an encrypted PEM file (test certificates only)")
set(TAPVERK_SIGN_PKCS11_MODULE "" CACHE FILEPATH "PKCS#11 module of the token that holds TAPVERK_SIGN_KEY")
set(TAPVERK_SIGN_TIMESTAMP_URL "" CACHE STRING
    "RFC 3161 time-stamp authority for the signatures (a list of URLs: tried in turn)")

function(tapverk_check_signing_settings)
  if(NOT TAPVERK_SIGN_CERT)
    foreach(v TAPVERK_SIGN_KEY TAPVERK_SIGN_PKCS11_MODULE TAPVERK_SIGN_TIMESTAMP_URL)
      if(${v})
        message(FATAL_ERROR "${v} is set but TAPVERK_SIGN_CERT is empty: give the certificate chain too, or neither")
      endif()
    endforeach()
    return()
  endif()
  if(NOT EXISTS "${TAPVERK_SIGN_CERT}" OR IS_DIRECTORY "${TAPVERK_SIGN_CERT}")
    message(FATAL_ERROR "TAPVERK_SIGN_CERT: no such file: ${TAPVERK_SIGN_CERT}")
  endif()
  file(STRINGS "${TAPVERK_SIGN_CERT}" _begin LIMIT_COUNT 1 REGEX "^-----BEGIN CERTIFICATE-----")
  if(NOT _begin)
    message(FATAL_ERROR "TAPVERK_SIGN_CERT: ${TAPVERK_SIGN_CERT} holds no PEM certificate")
  endif()
  if(NOT TAPVERK_SIGN_KEY)
    message(FATAL_ERROR "TAPVERK_SIGN_KEY is empty: give the pkcs11: URI of the signing key on the token")
  endif()
  if(TAPVERK_SIGN_KEY MATCHES "^pkcs11:")
    if(TAPVERK_SIGN_KEY MATCHES "[;?]pin-(value|source)=")
      message(FATAL_ERROR "TAPVERK_SIGN_KEY must not carry the PIN (pin-value, pin-source): "
                          "the PIN comes from the environment variable TAPVERK_SIGN_PIN at build time")
    endif()
    if(NOT TAPVERK_SIGN_PKCS11_MODULE OR NOT EXISTS "${TAPVERK_SIGN_PKCS11_MODULE}")
      message(FATAL_ERROR "TAPVERK_SIGN_PKCS11_MODULE must name the token's PKCS#11 module (a .so file), "
                          "got '${TAPVERK_SIGN_PKCS11_MODULE}'")
    endif()
    # osslsigncode reaches the module through OpenSSL's pkcs11 engine.
    execute_process(COMMAND openssl version -e OUTPUT_VARIABLE _engines RESULT_VARIABLE _rc)
    string(REGEX REPLACE "^ENGINESDIR: \"?([^\"\n]*)\"?.*" "\\1" _engines "${_engines}")
    if(NOT _rc EQUAL 0 OR NOT EXISTS "${_engines}/pkcs11.so")
      message(FATAL_ERROR "TAPVERK_SIGN_KEY is a pkcs11: URI but OpenSSL's pkcs11 engine is missing "
                          "(${_engines}/pkcs11.so; Debian: libengine-pkcs11-openssl, scripts/deps.sh)")
    endif()
  else()
    if(TAPVERK_SIGN_PKCS11_MODULE)
      message(FATAL_ERROR "TAPVERK_SIGN_PKCS11_MODULE is set but TAPVERK_SIGN_KEY is no pkcs11: URI")
    endif()
    if(NOT EXISTS "${TAPVERK_SIGN_KEY}" OR IS_DIRECTORY "${TAPVERK_SIGN_KEY}")
      message(FATAL_ERROR "TAPVERK_SIGN_KEY: neither a pkcs11: URI nor an existing key file: ${TAPVERK_SIGN_KEY}")
    endif()
    file(STRINGS "${TAPVERK_SIGN_KEY}" _enc LIMIT_COUNT 1
         REGEX "^(-----BEGIN ENCRYPTED PRIVATE KEY-----|Proc-Type: 4,ENCRYPTED)")
    if(NOT _enc)
      message(FATAL_ERROR "TAPVERK_SIGN_KEY: ${TAPVERK_SIGN_KEY} is not an encrypted PEM key. A key file "
                          "is for throwaway test certificates only, and encrypted (passphrase in TAPVERK_SIGN_PIN); "
                          "a release key stays on its token (a pkcs11: URI)")
    endif()
  endif()
  foreach(url ${TAPVERK_SIGN_TIMESTAMP_URL})
    if(NOT url MATCHES "^https?://[^ ]+$")
      message(FATAL_ERROR "TAPVERK_SIGN_TIMESTAMP_URL: not an http(s) URL: ${url}")
    endif()
  endforeach()
  if("$ENV{TAPVERK_SIGN_PIN}" STREQUAL "")
    message(FATAL_ERROR "TAPVERK_SIGN_CERT is set but the environment variable TAPVERK_SIGN_PIN is empty: "
                        "export the token PIN before configuring and building")
  endif()
  if(NOT TAPVERK_SIGN_TIMESTAMP_URL)
    message(WARNING "Signing without TAPVERK_SIGN_TIMESTAMP_URL: the signatures stop verifying when "
                    "the certificate expires. Give a time-stamp authority for a release.")
  endif()
endfunction()

if(WIN32 AND NOT MSVC)
  tapverk_check_signing_settings()
  if(TAPVERK_SIGN_CERT)
    find_program(OSSLSIGNCODE osslsigncode REQUIRED)
    message(STATUS "Signing the shipped programs with ${TAPVERK_SIGN_CERT}, key ${TAPVERK_SIGN_KEY}")
  endif()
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
    # The PIN is no argument here: sign.sh reads it from the build's environment. The key's
    # URI keeps its ';' (a list separator to CMake) as one argument.
    string(REPLACE ";" "$<SEMICOLON>" key "${TAPVERK_SIGN_KEY}")
    list(APPEND steps
      COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/sign.sh ${file} "${TAPVERK_PRODUCT_NAME}" ${TAPVERK_SIGN_CERT}
              ${key} "${TAPVERK_SIGN_PKCS11_MODULE}" ${TAPVERK_SIGN_TIMESTAMP_URL})
  endif()
  add_custom_command(TARGET ${target} POST_BUILD ${steps}
    COMMENT "Stripping ${target}, its symbols kept beside it in a .debug file"
    VERBATIM)
endfunction()

