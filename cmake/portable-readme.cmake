# cmake -DREADELF=... -DPROGRAM=... -DRENDER_PROGRAM=... -DINPUT=... -DOUTPUT=...
#       -DVERSION=... -DPROCESSOR=... -P portable-readme.cmake
# Writes the portable archive's README from its template, with the oldest
# Linux the programs run on, from their ABI notes. Fails when a program needs
# a shared library, which a system it is copied to may lack.
set(KERNEL_FLOOR 0)
foreach(program ${PROGRAM} ${RENDER_PROGRAM})
  execute_process(COMMAND ${READELF} --dynamic --notes ${program} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
  if(dump MATCHES "\\(NEEDED\\)[^\n]*")
    message(FATAL_ERROR "${program} needs a shared library: ${CMAKE_MATCH_0}")
  endif()
  if(NOT dump MATCHES "OS: Linux, ABI: ([0-9.]+)")
    message(FATAL_ERROR "${program}: no Linux ABI note")
  endif()
  if(CMAKE_MATCH_1 VERSION_GREATER KERNEL_FLOOR)
    set(KERNEL_FLOOR ${CMAKE_MATCH_1})
  endif()
endforeach()
string(REGEX REPLACE "\\.0$" "" KERNEL_FLOOR ${KERNEL_FLOOR})
configure_file(${INPUT} ${OUTPUT} @ONLY)
