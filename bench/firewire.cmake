# The FireWire frame conversions: one simulated frame at 1600 x 1200 and 2448 x 1920 through every
# routine and orientation, against memcpy of the output bytes and libswscale (UYVY to BGRA and
# BGR24, point sampling) on the same frame in the same run. libswscale is a baseline only: a tree
# without it reports the memcpy ratios alone. Also the camera object's live delivery on the
# simulated bus against the conversion alone.
if(TARGET Veltrane)
  file(GLOB firewire_bench_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/firewire/*.cpp)
  add_executable(bench_firewire ${firewire_bench_sources})
  target_link_libraries(bench_firewire PRIVATE VeltraneInternals ZqFw1394 benchmark::benchmark_main)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ZQ_BENCH_SWSCALE IMPORTED_TARGET libswscale libavutil)
  if(ZQ_BENCH_SWSCALE_FOUND)
    target_link_libraries(bench_firewire PRIVATE PkgConfig::ZQ_BENCH_SWSCALE)
    target_compile_definitions(bench_firewire PRIVATE ZQ_BENCH_HAVE_SWSCALE=1)
  endif()
endif()
