# Run by the <target>_seeds CTest test of a fuzz target (cmake -P): empties the target's seed
# folder, so that inputs a previous run added do not pile up, and lets the seed writer fill it.
#   -DSEEDS=<folder> [-DWRITER=<seed writer program>]
file(REMOVE_RECURSE "${SEEDS}")
file(MAKE_DIRECTORY "${SEEDS}")
if(WRITER)
  execute_process(COMMAND "${WRITER}" "${SEEDS}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "seed writer ${WRITER} failed: ${result}")
  endif()
  file(GLOB written "${SEEDS}/*")
  if(NOT written)
    message(FATAL_ERROR "seed writer ${WRITER} wrote no seed into ${SEEDS}")
  endif()
endif()
