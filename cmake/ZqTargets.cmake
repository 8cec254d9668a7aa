# Helpers that give every deliverable the same shape: public headers in <folder>/include,
# sources in <folder>/src (searched recursively), a compiled-in version record, hidden symbols.

set(ZQ_VERSION_TEXT "${PROJECT_VERSION_MAJOR}, ${PROJECT_VERSION_MINOR}, ${PROJECT_VERSION_PATCH}, ${PROJECT_VERSION_TWEAK}")

# zq_add_library(<name> FOLDER <folder> [STATIC] [LINK <libs...>] [PRIVATE_LINK <libs...>]
#                [PRODUCT_VERSION <text>])   (the product version defaults to the file version)
function(zq_add_library name)
  cmake_parse_arguments(ARG "STATIC" "FOLDER;DESCRIPTION;PRODUCT_VERSION" "LINK;PRIVATE_LINK" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${ARG_FOLDER}/src/*.cpp ${ARG_FOLDER}/src/*.c)
  if(ARG_STATIC)
    add_library(${name} STATIC ${sources})
  else()
    add_library(${name} SHARED ${sources})
    zq_add_version_record(${name} "${ARG_DESCRIPTION}" ${ARG_PRODUCT_VERSION})
  endif()
  target_include_directories(${name} PUBLIC ${ARG_FOLDER}/include PRIVATE ${ARG_FOLDER}/src)
  if(ARG_LINK)
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
  endif()
  if(ARG_PRIVATE_LINK)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_LINK})
  endif()
endfunction()

# Compiles the version record of a library or program into it (read back by the version
# query of the platform layer, which scans the file for the record).
# An optional third argument is the product version (default: the file version).
function(zq_add_version_record name description)
  set(ZQ_VERSION_PRODUCT "${ZQ_VERSION_TEXT}")
  if(ARGC GREATER 2)
    set(ZQ_VERSION_PRODUCT "${ARGV2}")
  endif()
  set(ZQ_VERSION_NAME ${name})
  set(ZQ_VERSION_DESCRIPTION "${description}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionRecord.cpp.in
                 ${CMAKE_BINARY_DIR}/generated/${name}_VersionRecord.cpp @ONLY)
  target_sources(${name} PRIVATE ${CMAKE_BINARY_DIR}/generated/${name}_VersionRecord.cpp)
endfunction()

# zq_add_program(<name> FOLDER <folder> [LINK <libs...>])
function(zq_add_program name)
  cmake_parse_arguments(ARG "" "FOLDER;DESCRIPTION" "LINK" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_FOLDER}/src/*.cpp)
  add_executable(${name} ${sources})
  zq_add_version_record(${name} "${ARG_DESCRIPTION}")
  target_include_directories(${name} PRIVATE ${ARG_FOLDER}/src)
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
endfunction()

# Test sources whose file-local names clash with another source of their program: each compiles on
# its own instead of in a batch (paths relative to the top of the tree).
set(ZQ_TEST_SOURCES_COMPILED_ALONE
    tests/board/simulator/CaptureFlowTest.cpp
    tests/board/simulator/SimulatorThreadsTest.cpp
    tests/board/simulator/UpdateHandshakeTest.cpp
    tests/driver/bringup/GeneralServiceTest.cpp
    tests/driver/bringup/InitCameraTest.cpp
    tests/driver/cif3/Cif3ZQ20ChannelTest.cpp
    tests/driver/cif3/Cif3ZQ20ForwardingTest.cpp
    tests/driver/cif3/Cif3ZQ20LiveTest.cpp
    tests/driver/cif3/Cif3ZQ20ModelTest.cpp
    tests/driver/firewire/threads/CaptureTest.cpp
    tests/driver/firewire/threads/ToskerTest.cpp
    tests/driver/liveview/LiveViewExposureTest.cpp
    tests/driver/liveview/LiveViewSimulatorTest.cpp
    tests/driver/parts/AutoExposureTest.cpp
    tests/driver/parts/BalancerTest.cpp
    tests/driver/parts/CoordinatesConverterTest.cpp
    tests/driver/parts/ExposureControllerTest.cpp
    tests/driver/parts/ExposureControllerZQ13Test.cpp
    tests/driver/parts/ExposureTimeTest.cpp
    tests/driver/parts/FocusIndicatorTest.cpp
    tests/driver/parts/ROIControllerTest.cpp
    tests/driver/parts/Zq13PartsTest.cpp
    tests/driver/parts/Zq20PartsTest.cpp
    tests/driver/pixel/ResizeOrientTest.cpp
    tests/driver/pixel/TrimmedCopyTest.cpp
    tests/driver/rawproc/DevelopTest.cpp
    tests/driver/rawproc/KeddrinEndToEndTest.cpp
    tests/driver/rawproc/ProgressTest.cpp
    tests/driver/rawproc/ShotsTest.cpp
    tests/driver/services/ServerTest.cpp
    tests/imageparam/internals/HalationTest.cpp
    tests/imageparam/internals/NoiseReductionTest.cpp
    tests/modules/rawdevelop/ReferenceTest.cpp
    tests/platform/system/IniTest.cpp
    tests/updaters/board/NextDlgTest.cpp
    tests/updaters/common/FileNameFieldsTest.cpp
    tests/updaters/common/HeadDataTest.cpp
    tests/updaters/common/IntelHexReaderTest.cpp
    tests/updaters/common/SRecordLoaderTest.cpp
    tests/updaters/endtoend/MoskelEndToEndTest.cpp
    tests/updaters/gui/HaddrinGuiTest.cpp
    tests/updaters/gui/MoskelGuiTest.cpp
    tests/updaters/unit/HaddrinDlgTest.cpp
    tests/updaters/unit/HaddrinStartupTest.cpp
)

# zq_add_test_suite(<name> SOURCES <files or globs...> LINK <libs...>)
# One GoogleTest program per folder of tests; every test runs as its own CTest test, in its
# own process, so that process-wide state and the current directory never leak between tests.
function(zq_add_test_suite name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # The test code itself is built without optimisation: it compiles in a third of the time and
  # the work it checks runs in the optimised libraries anyway. For the same reason the test code
  # carries no undefined-behaviour checks (a third of its compile time under both sanitizers):
  # the libraries, examples and fuzz targets it drives keep them, and the address checks stay.
  set(test_options -O0)
  if(ZQ_SANITIZE MATCHES "undefined")
    list(APPEND test_options -fno-sanitize=undefined)
  endif()
  target_compile_options(${name} PRIVATE ${test_options})
  # Almost all of a test source's compile time is spent parsing the headers it shares with the
  # other sources of its program, so the test sources compile in batches of eight (unity build).
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # Sources added to the program later (target_sources) are seen once its folder is read.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL zq_finish_test_suite [[${name}]])")
  target_link_libraries(${name} PRIVATE zq_test_support ${ARG_LINK} GTest::gtest GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 ${ARG_PROPERTIES})
  # zq_threads builds the programs whose tests carry the label "threads": all the ThreadSanitizer
  # tree runs, so that tree builds no other test program.
  list(FIND ARG_PROPERTIES LABELS labels_at)
  if(labels_at GREATER -1)
    math(EXPR labels_at "${labels_at} + 1")
    list(GET ARG_PROPERTIES ${labels_at} labels)
    if(labels MATCHES "(^|;)threads($|;)")
      if(NOT TARGET zq_threads)
        add_custom_target(zq_threads)
      endif()
      add_dependencies(zq_threads ${name})
    endif()
  endif()
endfunction()

# Library and example sources that a white-box suite compiles in keep the build's optimisation
# and checks, each on its own; so do the test sources listed in ZQ_TEST_SOURCES_COMPILED_ALONE.
function(zq_finish_test_suite name)
  set(library_options -O2)
  if(ZQ_SANITIZE MATCHES "undefined")
    list(APPEND library_options -fsanitize=undefined)
  endif()
  get_target_property(sources ${name} SOURCES)
  get_target_property(folder ${name} SOURCE_DIR)
  foreach(source ${sources})
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${folder})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
    if(NOT relative MATCHES "^tests/")
      set_property(SOURCE ${source} APPEND PROPERTY COMPILE_OPTIONS ${library_options})
      set_property(SOURCE ${source} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
    elseif(relative IN_LIST ZQ_TEST_SOURCES_COMPILED_ALONE)
      set_property(SOURCE ${source} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
