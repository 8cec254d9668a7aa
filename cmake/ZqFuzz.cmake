# libFuzzer targets of the parsers of outside bytes, built and run only in the Clang fuzz tree
# (build/fuzz, configured with -DZQ_FUZZ=ON by scripts/build.sh fuzz). Everywhere else
# zq_add_fuzz_target does nothing, so that areas can declare their targets unconditionally.
#
# zq_add_fuzz_target(<name>
#   SOURCES <the LLVMFuzzerTestOneInput source and sources compiled into the target>
#   [LINK <libraries>] [INCLUDES <include folders>]
#   [SEED_WRITER <sources of a program whose main(argc, argv) writes seed files into argv[1]>]
#   [SEED_LINK <libraries of the seed writer>]
#   [RUNS <executions, default 4000>] [MAX_LEN <bytes>])
#
# In the fuzz tree it builds <name> (libFuzzer's main), its seed writer <name>_seeds, and adds
# two CTest tests labelled "fuzz": <name>_seeds writes a fresh seed corpus into
# build/fuzz/seeds/<name>, and <name> runs the target from it for a bounded number of
# executions. A crash, a leak or a sanitizer report fails the test; libFuzzer names the
# reproducer it writes under build/fuzz/artifacts/. scripts/fuzz.sh runs one target for longer.

option(ZQ_FUZZ "Build the libFuzzer targets (Clang fuzz tree only)" OFF)

set(ZQ_FUZZ_DEFAULT_RUNS 4000 CACHE STRING "Executions of each fuzz target in its CTest run")
# A guard against a slow target: the bounded run stops after this many seconds even when it has
# not reached its count (a hang of one input is caught by -timeout).
set(ZQ_FUZZ_MAX_SECONDS 60 CACHE STRING "Longest CTest run of one fuzz target, in seconds")

if(ZQ_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES Clang)
    message(FATAL_ERROR "ZQ_FUZZ needs Clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # Every object of the tree carries the fuzzer's coverage instrumentation, so that the libraries
  # a target links guide it as much as the sources compiled into it; only the targets themselves
  # link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
  # Builds exactly the fuzz targets, their seed writers and what they need.
  add_custom_target(zq_fuzz)
  set(ZQ_FUZZ_SEEDS_DIR ${CMAKE_BINARY_DIR}/seeds)
  set(ZQ_FUZZ_ARTIFACTS_DIR ${CMAKE_BINARY_DIR}/artifacts)
  file(MAKE_DIRECTORY ${ZQ_FUZZ_ARTIFACTS_DIR})
endif()

set(_ZQ_FUZZ_SEEDS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ZqFuzzSeeds.cmake)

function(zq_add_fuzz_target name)
  if(NOT ZQ_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "RUNS;MAX_LEN" "SOURCES;LINK;INCLUDES;SEED_WRITER;SEED_LINK" ${ARGN})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "zq_add_fuzz_target(${name}): SOURCES is required")
  endif()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zq_add_fuzz_target(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_RUNS)
    set(ARG_RUNS ${ZQ_FUZZ_DEFAULT_RUNS})
  endif()

  add_executable(${name} ${ARG_SOURCES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
  add_dependencies(zq_fuzz ${name})

  set(seeds ${ZQ_FUZZ_SEEDS_DIR}/${name})
  set(writer_command "")
  if(ARG_SEED_WRITER)
    add_executable(${name}_seeds ${ARG_SEED_WRITER})
    target_include_directories(${name}_seeds PRIVATE ${ARG_INCLUDES})
    target_link_libraries(${name}_seeds PRIVATE ${ARG_SEED_LINK})
    add_dependencies(zq_fuzz ${name}_seeds)
    set(writer_command -DWRITER=$<TARGET_FILE:${name}_seeds>)
  endif()
  add_test(NAME ${name}_seeds
           COMMAND ${CMAKE_COMMAND} -DSEEDS=${seeds} ${writer_command} -P ${_ZQ_FUZZ_SEEDS_SCRIPT})
  set_tests_properties(${name}_seeds PROPERTIES LABELS fuzz FIXTURES_SETUP ${name}_corpus TIMEOUT 120)

  set(options -runs=${ARG_RUNS} -max_total_time=${ZQ_FUZZ_MAX_SECONDS} -timeout=20
              -rss_limit_mb=4096 -print_final_stats=1
              -artifact_prefix=${ZQ_FUZZ_ARTIFACTS_DIR}/${name}-)
  if(ARG_MAX_LEN)
    list(APPEND options -max_len=${ARG_MAX_LEN})
  endif()
  add_test(NAME ${name} COMMAND ${name} ${options} ${seeds})
  math(EXPR timeout "${ZQ_FUZZ_MAX_SECONDS} * 2 + 60")
  set_tests_properties(${name} PROPERTIES LABELS fuzz FIXTURES_REQUIRED ${name}_corpus
                                          TIMEOUT ${timeout})
endfunction()
