# The 1394 access library on the simulated bus: a frame through a wait queue against memcpy of
# the same bytes, and the latency of a register read.
if(TARGET Sorbel AND TARGET ZqFw1394)
  file(GLOB ieee1394_bench_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/ieee1394/*.cpp)
  add_executable(bench_ieee1394 ${ieee1394_bench_sources})
  target_link_libraries(bench_ieee1394 PRIVATE Sorbel ZqFw1394 benchmark::benchmark_main)
endif()
