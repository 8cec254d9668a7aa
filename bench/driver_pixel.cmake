# The driver's pixel routines: throughput of every routine at 1600 x 1200 and 4800 x 3600 pixels,
# in bytes read plus written, next to memcpy of the same bytes in the same run (vs_memcpy).
if(TARGET Veltrane)
  file(GLOB driver_pixel_bench_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/driver_pixel/*.cpp)
  add_executable(bench_driver_pixel ${driver_pixel_bench_sources})
  target_link_libraries(bench_driver_pixel PRIVATE VeltraneInternals benchmark::benchmark_main)
endif()
