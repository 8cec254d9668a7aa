# The noise-reduction module: the commands' strip loop (Execute without SetParam) on a noisy
# 14-bit 4080 x 3072 B, G, R image with the three-stage defaults and with one 3x3 stage, against
# OpenCV's bilateral filter (d = 5, sigmaSpace 2, sigmaColor three times the noise) on the same
# samples as CV_32FC3, at one thread and all cores (vs_bilateral; goal 0.5: at most twice the
# filter's time). The module's sources are compiled in. Without OpenCV's imgproc the comparison
# is skipped, saying so.
if(TARGET Nostrid)
  set(nostrid_bench_dir ${PROJECT_SOURCE_DIR}/modules/noisereduction/src)
  add_executable(bench_noisereduction ${CMAKE_CURRENT_LIST_DIR}/noisereduction/NoiseReductionBench.cpp
                 ${nostrid_bench_dir}/NrAlgorithm.cpp ${nostrid_bench_dir}/NrdVarn.cpp
                 ${nostrid_bench_dir}/NrdVarnRows.cpp ${nostrid_bench_dir}/StripPlan.cpp
                 ${nostrid_bench_dir}/NrStripRunner.cpp)
  target_include_directories(bench_noisereduction PRIVATE ${nostrid_bench_dir} ${PROJECT_SOURCE_DIR}/tests/modules/noisereduction
                             $<TARGET_PROPERTY:Lumbrel,INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(bench_noisereduction PRIVATE QelModuleCommon Plimmet Drallow zqplatform OpenMP::OpenMP_CXX
                        PkgConfig::ZQ_HWY benchmark::benchmark_main)
  # Debian's libopencv-imgproc-dev has headers and libraries but no CMake package file.
  find_path(ZQ_OPENCV_INCLUDE opencv2/imgproc.hpp PATH_SUFFIXES opencv4)
  find_library(ZQ_OPENCV_CORE opencv_core)
  find_library(ZQ_OPENCV_IMGPROC opencv_imgproc)
  if(ZQ_OPENCV_INCLUDE AND ZQ_OPENCV_CORE AND ZQ_OPENCV_IMGPROC)
    target_compile_definitions(bench_noisereduction PRIVATE ZQ_HAVE_OPENCV=1)
    target_link_libraries(bench_noisereduction PRIVATE ${ZQ_OPENCV_IMGPROC} ${ZQ_OPENCV_CORE})
    target_include_directories(bench_noisereduction SYSTEM PRIVATE ${ZQ_OPENCV_INCLUDE})
  else()
    message(STATUS "bench_noisereduction: OpenCV imgproc not found, the bilateral baseline is skipped")
  endif()
endif()
