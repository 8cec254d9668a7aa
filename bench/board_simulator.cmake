# The board simulator: live-frame production per model with the effect stage on and off, next to
# a plain copy of the same frame bytes (vs_copy).
if(TARGET Fennick)
  file(GLOB board_simulator_bench_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/board_simulator/*.cpp)
  add_executable(bench_board_simulator ${board_simulator_bench_sources})
  target_link_libraries(bench_board_simulator PRIVATE Fennick benchmark::benchmark_main)
endif()
