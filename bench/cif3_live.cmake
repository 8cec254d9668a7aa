# The CIF3 live copy of one 1600 x 1200 frame of the ZQ13 (header patch, image information, the
# next transfer armed, the pixels into the application's buffer): colour at one byte a channel
# with and without an ROI, grey at two bytes (type 25) and colour at two bytes (type 8), next to
# memcpy of the destination bytes in the same run (vs_memcpy), with the heap allocations a frame
# makes.
if(TARGET Veltrane)
  file(GLOB cif3_live_bench_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/cif3_live/*.cpp)
  add_executable(bench_cif3_live ${cif3_live_bench_sources})
  target_include_directories(bench_cif3_live PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_include_directories(bench_cif3_live PRIVATE ${PROJECT_SOURCE_DIR}/tests/driver/parts)
  target_link_libraries(bench_cif3_live PRIVATE VeltraneInternals benchmark::benchmark)
endif()
