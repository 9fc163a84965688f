# The include rule sees each kind of break: every case plants one in a
# scratch copy of src/ and the rule must fail on it, naming it; the copy as it
# is must pass.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR OR NOT RULE OR NOT SCRATCH)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<src> -DRULE=<include_rules.cmake> -DSCRATCH=<folder> -P include_rules_test.cmake")
endif()

file(REMOVE_RECURSE "${SCRATCH}")
file(COPY "${SOURCE_DIR}/" DESTINATION "${SCRATCH}")

set(failures "")
set(planted "")

function(run_rule result output)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SCRATCH} -P ${RULE}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result} ${status} PARENT_SCOPE)
  set(${output} "${out}${err}" PARENT_SCOPE)
endfunction()

# Adds a line to a file of the copy (a new file when there is none).
function(plant file line)
  file(APPEND "${SCRATCH}/${file}" "${line}\n")
  set(planted ${planted} ${file} PARENT_SCOPE)
endfunction()

# The rule fails, with a line that matches `expected`; the copy is then put
# back as it was.
function(expect_broken case expected)
  run_rule(status output)
  if(status EQUAL 0)
    string(APPEND failures "\n  ${case}: the rule passed")
  elseif(NOT output MATCHES "${expected}")
    string(APPEND failures "\n  ${case}: the rule failed without saying so:\n${output}")
  endif()
  foreach(file IN LISTS planted)
    if(EXISTS "${SOURCE_DIR}/${file}")
      file(COPY_FILE "${SOURCE_DIR}/${file}" "${SCRATCH}/${file}")
    else()
      file(REMOVE "${SCRATCH}/${file}")
    endif()
  endforeach()
  set(planted "" PARENT_SCOPE)
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

run_rule(status output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the rule fails on the sources as they are:\n${output}")
endif()

plant(files/backup.cpp "#include <unistd.h>")
expect_broken("an operating system header" "files/backup.cpp: <unistd.h> belongs behind src/platform/")

plant(maps/map_file.cpp "#  include <sys/stat.h>")
expect_broken("a header of a system folder, spaced" "maps/map_file.cpp: <sys/stat.h> belongs behind")

plant(maps/embankments.cpp "#include <filesystem>")
expect_broken("<filesystem>" "maps/embankments.cpp: <filesystem> belongs behind")

plant(session/console.cpp "#include <csignal>")
expect_broken("<csignal>" "session/console.cpp: <csignal> belongs behind")

plant(render/main.cpp "#include <filesystem>")
expect_broken("<filesystem> in the picture program" "render/main.cpp: <filesystem> belongs behind")

plant(session/console.cpp "#include \"platform/ending_signals_posix.h\"")
expect_broken("a private platform header"
  "session/console.cpp: \"platform/ending_signals_posix.h\" is private to src/platform/")

plant(files/line_list.cpp "#include \"platform/posix_error.h\"")
expect_broken("a header of one system's code" "files/line_list.cpp: \"platform/posix_error.h\" is private to src/platform/")

plant(platform/console.h "#include <windows.h>")
plant(files/relay.h "#include \"platform/console.h\"")
plant(maps/map_file.cpp "#include \"files/relay.h\"")
expect_broken("an operating system header two includes away"
  "maps/map_file.cpp: <windows.h>, through \"platform/console.h\", belongs behind")

plant(files/backup.cpp "#include \"maps/map_file.h\"")
expect_broken("a higher layer" "files/backup.cpp: \"maps/map_file.h\" is of a higher layer")

plant(maps/map_file.cpp "#include \"pdt/pdt_patch.h\"")
plant(pdt/pdt_patch.cpp "#include \"maps/map_file.h\"")
expect_broken("folders of one layer in a cycle" "maps/ includes pdt/, which leads back to maps/")

plant(run/run_driver.cpp "#include \"render/render_error.h\"")
plant(render/main.cpp "#include \"run/report_file.h\"")
expect_broken("the two top folders in a cycle" "run/ includes render/, which leads back to run/")

plant(files/backup.cpp "#include \"platform/../run/run_driver.h\"")
expect_broken("a name that climbs out of its folder" "\"platform/../run/run_driver.h\" is not a file named from src/")

plant(files/backup.cpp "#include \"unistd.h\"")
expect_broken("a quoted system header" "\"unistd.h\" is not a file named from src/")

plant(files/backup.cpp "#include \"platform/no_such_header.h\"")
expect_broken("a header that is not there" "\"platform/no_such_header.h\" is not a file named from src/")

plant(files/backup.cpp "#include SYSTEM_HEADER")
expect_broken("an include through a macro" "files/backup.cpp: an include of no named header")

plant(extra/helper.cpp "int helper();")
expect_broken("a folder in no layer" "extra/helper.cpp: in no layer")

if(failures)
  message(FATAL_ERROR "the include rule missed:${failures}")
endif()
message(STATUS "the include rule caught every planted break")
