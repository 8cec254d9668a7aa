# The CIF3 still's passes after a development of a 4800 x 3600 RGB48 image (the 2-bit shift, the
# scaling to the destination and the trimmed copy with accumulation), next to memcpy of the
# image's bytes in the same run (vs_memcpy), with the heap allocations of one still.
if(TARGET Veltrane)
  file(GLOB cif3_still_bench_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/cif3_still/*.cpp)
  add_executable(bench_cif3_still ${cif3_still_bench_sources})
  target_include_directories(bench_cif3_still PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(bench_cif3_still PRIVATE VeltraneInternals benchmark::benchmark)
endif()
