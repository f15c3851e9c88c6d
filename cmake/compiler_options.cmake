# Options shared by every target of a tree.
if(MSVC)
  add_compile_options(/W4)
else()
  add_compile_options(-Wall -Wextra -Wno-unused-parameter)
endif()

if(WIN32)
  # Windows 7 is the oldest system we run on: no newer API may slip in.
  add_compile_definitions(UNICODE _UNICODE _WIN32_WINNT=0x0601 WINVER=0x0601 NTDDI_VERSION=0x06010000)
  if(NOT MSVC)
    # Both runtimes are linked statically so that a bare Windows needs nothing but its own DLLs.
    # Plain -static: -static-libgcc/-static-libstdc++ would still leave libwinpthread-1.dll imported.
    add_link_options(-static)
    # No build paths or timestamps in what we ship: two builds of one commit are byte-identical.
    add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
    add_link_options(-Wl,--no-insert-timestamp)
    # Each function and object in a section of its own, so that the link leaves out what
    # nothing reaches (much of the static runtime). The linker script keeps the resources, the
    # TLS directory and the constructor and CRT tables whoever refers to them.
    add_compile_options(-ffunction-sections -fdata-sections)
    add_link_options(-Wl,--gc-sections)
    # Line tables for the symbol file kept beside each shipped binary (tapverk_finish_binary in
    # release.cmake strips the binary itself); GCC generates the same code with or without it.
    add_compile_options(-g1)
    # ASLR (with relocations kept) and DEP for every binary; high-entropy ASLR where it exists.
    add_link_options(-Wl,--dynamicbase -Wl,--nxcompat)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      add_link_options(-Wl,--high-entropy-va)
    endif()
  endif()
else()
  option(TAPVERK_SANITIZE "Build host code with AddressSanitizer and UBSan" ON)
  if(TAPVERK_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
  endif()
endif()

# Wide entry points (wWinMain, wmain) for a mingw target.
function(tapverk_unicode_entry target)
  if(WIN32 AND NOT MSVC)
    target_link_options(${target} PRIVATE -municode)
  endif()
endfunction()

# tapverk_product_code(<target>...): what the shipped binaries are made of is compiled without
# exceptions (it throws none, and every landing pad would bring the exception runtime along).
function(tapverk_product_code)
  if(WIN32 AND NOT MSVC)
    foreach(t ${ARGN})
      target_compile_options(${t} PRIVATE -fno-exceptions)
    endforeach()
  endif()
endfunction()
