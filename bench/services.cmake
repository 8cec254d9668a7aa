# Recording services: AVI writing against a plain sequential write of the same bytes, and MPEG-1
# writing through the writer against FFmpeg's encoder driven directly on the same frames.
if(TARGET Veltrane)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ZQ_BENCH_FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavutil)
  file(GLOB services_bench_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/services/*.cpp)
  add_executable(bench_services ${services_bench_sources})
  target_link_libraries(bench_services PRIVATE VeltraneInternals PkgConfig::ZQ_BENCH_FFMPEG benchmark::benchmark_main)
endif()
