# The placeholder firmware image: what a build embeds when no vendor image is given, and the
# only image the substitute reflash tool accepts. Both Windows trees write the same bytes.
set(TAPVERK_PLACEHOLDER_IMAGE ${CMAKE_BINARY_DIR}/payload/${TAPVERK_IMAGE_NAME})
if(NOT EXISTS ${TAPVERK_PLACEHOLDER_IMAGE})
  get_filename_component(_stem ${TAPVERK_IMAGE_NAME} NAME_WLE)
  set(_text "TAPVERK PLACEHOLDER FIRMWARE IMAGE ${_stem}\n")
  string(APPEND _text "This file holds no firmware. It stands in for the vendor's image so that a build\n")
  string(APPEND _text "can be tested anywhere; the substitute reflash tool accepts these bytes and flashes nothing.\n")
  # Enough lines to span several read chunks.
  foreach(_i RANGE 1 1200)
    string(APPEND _text "placeholder block ${_i} of 1200 ................................\n")
  endforeach()
  file(WRITE ${TAPVERK_PLACEHOLDER_IMAGE} "${_text}")
endif()
