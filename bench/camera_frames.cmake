# Live-view frame delivery: from the board's data-ready message (the transfers already in the DMA
# buffer) to the application's buffer filled and callback 2 delivered, at 680 x 512 and
# 1360 x 1024, next to memcpy of the same frame bytes in the same run (vs_memcpy); the live copy of
# the ZQ11 (YCbCr and grey 1360 x 1024) and the ZQ12 (680 x 512 colour at 1 and 2 bytes) next to
# memcpy of the delivered bytes.
if(TARGET Veltrane)
  file(GLOB camera_frames_bench_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/camera_frames/*.cpp)
  add_executable(bench_camera_frames ${camera_frames_bench_sources})
  target_include_directories(bench_camera_frames PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_include_directories(bench_camera_frames PRIVATE ${PROJECT_SOURCE_DIR}/tests/driver/parts
                                                         ${PROJECT_SOURCE_DIR}/tests/driver)
  target_link_libraries(bench_camera_frames PRIVATE VeltraneInternals benchmark::benchmark)
endif()
