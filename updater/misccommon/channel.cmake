# CMiscCommon, the driver channel. The seam's implementation is chosen by the final executable:
# outside_win32 for the shipped program, sim_notebook for the tests and tapverk_sim.exe.
add_library(misccommon STATIC
  ${CMAKE_CURRENT_LIST_DIR}/capsule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/handshake_keys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/misc_common_open.cpp
  ${CMAKE_CURRENT_LIST_DIR}/misc_common_handshake.cpp
  ${CMAKE_CURRENT_LIST_DIR}/misc_common_capsule.cpp)
target_include_directories(misccommon PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/updater/outside)
target_link_libraries(misccommon PUBLIC misccommon_crypto)
