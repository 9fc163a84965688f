# The committed case folding table is the one the generator makes from the
# system's CaseFolding.txt (Debian's unicode-data package).
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${CASE_FOLDING}")
  message("skipped: no ${CASE_FOLDING} (install unicode-data)")
  return()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -DCASE_FOLDING=${CASE_FOLDING} -DOUTPUT=${FRESH} -P ${GENERATOR}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the generator failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${COMMITTED} ${FRESH} RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${COMMITTED} differs from the table made from ${CASE_FOLDING} (${FRESH}): "
    "regenerate it with cmake/case_folding.cmake")
endif()
