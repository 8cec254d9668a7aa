# Raw development: Develop of the synthetic frame (1688 x 1248, output 1600 x 1200) by the Bayer
# developers, with per-step shares, against LibRaw's AHD demosaicing with its whole processing
# (vs_libraw_ahd, goal above 1 at every thread count) and OpenCV's bilinear and edge-aware
# demosaicing (vs_opencv_bilinear, vs_opencv_ea) on the same mosaic. Without those packages the
# benchmark builds, says so and skips the comparisons. The module's sources come through its
# static library; the eight-axis step loads Corvale from the benchmark's folder.
if(TARGET KeddrinInternals)
  add_executable(bench_rawdevelop ${CMAKE_CURRENT_LIST_DIR}/rawdevelop/DevelopBench.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/rawdevelop/CommandBench.cpp
                 ${PROJECT_SOURCE_DIR}/examples/SyntheticRaw.cpp)
  target_include_directories(bench_rawdevelop PRIVATE ${PROJECT_SOURCE_DIR}/examples)
  target_link_libraries(bench_rawdevelop PRIVATE KeddrinInternals Lumbrel Plimmet Drallow zqplatform OpenMP::OpenMP_CXX
                        benchmark::benchmark_main)
  add_dependencies(bench_rawdevelop Corvale)
  # The commands as the driver runs them (CommandBench.cpp): libKeddrin.so from the same folder.
  add_dependencies(bench_rawdevelop Keddrin)
  target_link_libraries(bench_rawdevelop PRIVATE QelModuleContract)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(LIBRAW_R QUIET IMPORTED_TARGET libraw_r)
  endif()
  if(LIBRAW_R_FOUND)
    target_compile_definitions(bench_rawdevelop PRIVATE ZQ_BENCH_LIBRAW=1)
    target_link_libraries(bench_rawdevelop PRIVATE PkgConfig::LIBRAW_R)
  else()
    message(STATUS "bench_rawdevelop: libraw_r not found, the LibRaw comparison is skipped")
  endif()
  find_path(OPENCV_IMGPROC_INCLUDE opencv2/imgproc.hpp PATH_SUFFIXES opencv4)
  find_library(OPENCV_IMGPROC_LIBRARY opencv_imgproc)
  find_library(OPENCV_CORE_LIBRARY opencv_core)
  if(OPENCV_IMGPROC_INCLUDE AND OPENCV_IMGPROC_LIBRARY AND OPENCV_CORE_LIBRARY)
    target_compile_definitions(bench_rawdevelop PRIVATE ZQ_BENCH_OPENCV=1)
    target_include_directories(bench_rawdevelop SYSTEM PRIVATE ${OPENCV_IMGPROC_INCLUDE})
    target_link_libraries(bench_rawdevelop PRIVATE ${OPENCV_IMGPROC_LIBRARY} ${OPENCV_CORE_LIBRARY})
  else()
    message(STATUS "bench_rawdevelop: OpenCV imgproc not found, the OpenCV comparisons are skipped")
  endif()
endif()
