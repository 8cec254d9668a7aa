# The image-combination module: the 3x3 combination of nine 1360 x 1024 shots and the shift-3CCD
# conversion of 4 shots of 1360 x 1024 and of 36 of 680 x 512, each against memcpy of as many
# bytes as the form reads plus writes (vs_memcpy; goal 0.5 at one thread). The module's sources
# are compiled in so that the conversion loops can also be timed without the result's creation.
if(TARGET Tindrel)
  file(GLOB combine_bench_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/combine/*.cpp
       ${PROJECT_SOURCE_DIR}/modules/combine/src/*.cpp)
  add_executable(bench_combine ${combine_bench_sources})
  target_include_directories(bench_combine PRIVATE ${PROJECT_SOURCE_DIR}/modules/combine/src)
  target_link_libraries(bench_combine PRIVATE QelModuleCommon Plimmet Drallow zqplatform OpenMP::OpenMP_CXX
                        PkgConfig::ZQ_HWY benchmark::benchmark_main)
endif()
