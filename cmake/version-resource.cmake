# bermifier_version_resource(TARGET DESCRIPTION): on Windows, the version
# resource that Explorer shows in a program's Details, from project(VERSION).
# Elsewhere it does nothing.
function(bermifier_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  set(VERSION_NAME ${target})
  set(VERSION_DESCRIPTION "${description}")
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE VERSION_COPYRIGHT REGEX "^Copyright" LIMIT_COUNT 1)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc)
endfunction()
