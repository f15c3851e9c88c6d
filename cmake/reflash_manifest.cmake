# The updater starts the vendor's reflash tool unelevated, hidden and without an owner window. A
# tool whose manifest asks for more than asInvoker (requireAdministrator, highestAvailable, or
# UI access) would make Windows ask for consent, and that prompt can sit behind the updater's
# topmost full-screen window while the user waits on the progress page. Such a tool stops the
# configure step here. A 64-bit tool without a manifest, or whose manifest names no execution
# level, runs as its caller; a 32-bit one (TAPVERK_REFLASH_X86) must name its level, or Windows'
# installer detection elevates it when its name or version strings look like an updater's.
function(tapverk_check_reflash_tools)
  foreach(v TAPVERK_REFLASH_X86 TAPVERK_REFLASH_X64)
    if(NOT ${v})
      continue()
    endif()
    get_filename_component(path "${${v}}" ABSOLUTE)
    if(NOT EXISTS "${path}")
      continue()   # updater/payload.cmake names the missing file
    endif()
    find_package(Python3 COMPONENTS Interpreter QUIET)
    if(NOT Python3_Interpreter_FOUND)
      message(FATAL_ERROR "${v}: reading the manifest of ${path} needs Python 3 with pefile (scripts/deps.sh)")
    endif()
    set(level_check)
    if(v STREQUAL "TAPVERK_REFLASH_X86")
      set(level_check --requests-level)
    endif()
    execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../tests/static/pecheck.py
                            check ${path} --as-invoker ${level_check}
                    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
    # pecheck.py names each request on a line "FAIL <file>: <what>".
    string(REPLACE "FAIL ${path}: " "" out "${out}")
    string(STRIP "${out}${err}" out)
    string(REPLACE "\n" "; " out "${out}")
    if(rc EQUAL 1 AND out MATCHES "requests no execution level")
      message(FATAL_ERROR "${v}: ${path} is a 32-bit program whose manifest requests no execution level "
                          "(requestedExecutionLevel). Windows' installer detection elevates such a program "
                          "when its name or version strings look like a setup or update program, and the "
                          "consent prompt would sit behind the updater's full-screen window. Ask the vendor "
                          "for a build whose manifest requests asInvoker.")
    elseif(rc EQUAL 1)
      message(FATAL_ERROR "${v}: ${path} would ask Windows for elevation (${out}). The updater starts the "
                          "reflash tool unelevated and hidden, and the consent prompt would sit behind its "
                          "full-screen window. Ask the vendor for a build whose manifest requests asInvoker.")
    elseif(NOT rc EQUAL 0)
      message(FATAL_ERROR "${v}: ${path} cannot be read as a Windows program: ${out}")
    endif()
    # A tool replaced at the same path is checked again.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
  endforeach()
endfunction()
