# The common image library: sample transfers against memcpy, and object create/release cycles
# from an active IP buffer against the heap.
if(TARGET Plimmet)
  file(GLOB ipcommon_bench_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/ipcommon/*.cpp)
  add_executable(bench_ipcommon ${ipcommon_bench_sources})
  target_link_libraries(bench_ipcommon PRIVATE Plimmet benchmark::benchmark_main)
endif()
