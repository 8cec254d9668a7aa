# The module scaffolding: both colour conversions of the support routines on a 4080 x 3072 image
# with all cores, next to memcpy of the same bytes in the same run (vs_memcpy; goal 0.3).
if(TARGET QelModuleCommon)
  file(GLOB modules_bench_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/modules/*.cpp)
  add_executable(bench_modules ${modules_bench_sources})
  target_link_libraries(bench_modules PRIVATE QelModuleCommon benchmark::benchmark_main)
endif()
