# The eight-colour module: the adjustment's Execute at 1600 x 1200 and 4080 x 3072, 14 and 8
# effective bits, types 4 and 2, at one thread and at all cores, next to memcpy of the same bytes
# (vs_memcpy). The module is loaded from the benchmark's folder as its callers load it.
if(TARGET Corvale)
  add_executable(bench_colour8 ${CMAKE_CURRENT_LIST_DIR}/colour8/ColourAdjustBench.cpp)
  target_link_libraries(bench_colour8 PRIVATE QelModuleContract Plimmet zqplatform OpenMP::OpenMP_CXX
                                              benchmark::benchmark_main)
  add_dependencies(bench_colour8 Corvale)
endif()
