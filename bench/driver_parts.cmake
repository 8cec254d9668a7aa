# The control parts' software LUT path: ExecLUTProcess of every frame kind at 1600 x 1200, next to
# memcpy of the same frame in the same run (vs_memcpy).
if(TARGET Veltrane)
  file(GLOB driver_parts_bench_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/driver_parts/*.cpp)
  add_executable(bench_driver_parts ${driver_parts_bench_sources})
  target_include_directories(bench_driver_parts PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(bench_driver_parts PRIVATE VeltraneInternals benchmark::benchmark_main)
endif()
