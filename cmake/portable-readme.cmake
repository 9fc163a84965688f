# cmake -DOBJDUMP=... -DPROGRAM=... -DRENDER_PROGRAM=... -DINPUT=... -DOUTPUT=...
#       -DVERSION=... -DPROCESSOR=... -P portable-readme.cmake
# Writes the portable archive's README from its template, with the oldest
# glibc that both programs run with: the newest symbol version they need.
set(GLIBC_FLOOR 0)
foreach(program ${PROGRAM} ${RENDER_PROGRAM})
  execute_process(COMMAND ${OBJDUMP} -T ${program} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "GLIBC_[0-9]+(\\.[0-9]+)+" needed "${symbols}")
  foreach(version ${needed})
    string(REPLACE "GLIBC_" "" version ${version})
    if(version VERSION_GREATER GLIBC_FLOOR)
      set(GLIBC_FLOOR ${version})
    endif()
  endforeach()
endforeach()
if(GLIBC_FLOOR STREQUAL 0)
  message(FATAL_ERROR "no glibc symbol versions in ${PROGRAM} and ${RENDER_PROGRAM}")
endif()
configure_file(${INPUT} ${OUTPUT} @ONLY)
