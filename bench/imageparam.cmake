# The image-parameter module: QelGetImage on a raw still-image block against a fresh allocation
# plus memcpy of the same pixel bytes (vs_memcpy, goal 0.8).
if(TARGET Lumbrel)
  file(GLOB imageparam_bench_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/imageparam/*.cpp)
  add_executable(bench_imageparam ${imageparam_bench_sources} ${PROJECT_SOURCE_DIR}/examples/SyntheticRaw.cpp)
  target_include_directories(bench_imageparam PRIVATE ${PROJECT_SOURCE_DIR}/examples)
  target_link_libraries(bench_imageparam PRIVATE Lumbrel Plimmet benchmark::benchmark_main)
endif()
