# The driver's image information of raw still-image blocks: LoadImageParam plus GetImageInfo of a
# 1600 x 1200 block against memcpy of its pixel bytes (vs_memcpy, goal 10: under a tenth of the
# copy's time).
if(TARGET Veltrane AND TARGET Lumbrel)
  file(GLOB imageinfo2_bench_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/imageinfo2/*.cpp)
  add_executable(bench_imageinfo2 ${imageinfo2_bench_sources} ${PROJECT_SOURCE_DIR}/examples/SyntheticRaw.cpp)
  target_include_directories(bench_imageinfo2 PRIVATE ${PROJECT_SOURCE_DIR}/examples)
  target_link_libraries(bench_imageinfo2 PRIVATE VeltraneInternals Lumbrel benchmark::benchmark_main)
endif()
