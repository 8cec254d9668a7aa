# The halation-rejection module: the regular command's Execute at level 50 on 4080 x 3072 B, G, R
# images of 14 and 8 bits, at one thread and at all cores, next to Debian's OpenCV in the same run
# (cvtColor to YCrCb, CLAHE on the luma, cvtColor back; vs_opencv, goal 3). The module is loaded
# from the benchmark's folder; the engine's sources are compiled in so that the whole-image pass
# can be timed alone. Without OpenCV the comparison is skipped and said so.
if(TARGET Pavvick)
  find_path(ZQ_OPENCV_INCLUDE opencv2/imgproc.hpp PATH_SUFFIXES opencv4)
  find_library(ZQ_OPENCV_CORE opencv_core)
  find_library(ZQ_OPENCV_IMGPROC opencv_imgproc)
  set(halation_source_dir ${PROJECT_SOURCE_DIR}/modules/halation/src)
  add_executable(bench_halation ${CMAKE_CURRENT_LIST_DIR}/halation/HalationBench.cpp
                 ${PROJECT_SOURCE_DIR}/examples/SyntheticRaw.cpp ${halation_source_dir}/HalationTables.cpp
                 ${halation_source_dir}/DRCorrection.cpp ${halation_source_dir}/HalationCommandCore.cpp)
  target_include_directories(bench_halation PRIVATE ${halation_source_dir} ${PROJECT_SOURCE_DIR}/examples)
  target_link_libraries(bench_halation PRIVATE QelModuleContract QelModuleCommon Lumbrel Plimmet Drallow zqplatform
                        OpenMP::OpenMP_CXX benchmark::benchmark_main)
  if(ZQ_OPENCV_INCLUDE AND ZQ_OPENCV_CORE AND ZQ_OPENCV_IMGPROC)
    target_include_directories(bench_halation SYSTEM PRIVATE ${ZQ_OPENCV_INCLUDE})
    target_link_libraries(bench_halation PRIVATE ${ZQ_OPENCV_IMGPROC} ${ZQ_OPENCV_CORE})
    target_compile_definitions(bench_halation PRIVATE ZQ_HAVE_OPENCV=1)
  endif()
  add_dependencies(bench_halation Pavvick)
endif()
