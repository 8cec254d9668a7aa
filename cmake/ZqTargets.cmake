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

# zq_add_test_suite(<name> SOURCES <files or globs...> LINK <libs...>)
# One GoogleTest program per folder of tests; every test runs as its own CTest test, in its
# own process, so that process-wide state and the current directory never leak between tests.
function(zq_add_test_suite name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # The test code itself is built without optimisation: it compiles in a third of the time and
  # the work it checks runs in the optimised libraries anyway. Library sources that a white-box
  # suite compiles in keep the build's optimisation. For the same reason the test code carries
  # no undefined-behaviour checks (a third of its compile time under both sanitizers): the
  # libraries, examples and fuzz targets it drives keep them, and the address checks stay.
  set(test_options -O0)
  if(ZQ_SANITIZE MATCHES "undefined")
    list(APPEND test_options -fno-sanitize=undefined)
  endif()
  foreach(source ${ARG_SOURCES})
    get_filename_component(path ${source} ABSOLUTE)
    if(path MATCHES "^${PROJECT_SOURCE_DIR}/tests/")
      set_property(SOURCE ${source} APPEND PROPERTY COMPILE_OPTIONS ${test_options})
    endif()
  endforeach()
  target_link_libraries(${name} PRIVATE zq_test_support ${ARG_LINK} GTest::gtest GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 ${ARG_PROPERTIES})
endfunction()
