# Installation and packages. The version is the project's own, from
# project(... VERSION ...) in the top CMakeLists.txt.
#   cmake --install BUILD [--prefix DIR]    the program and its manual page
#   cpack --config BUILD/CPackConfig.cmake  Windows: a zip; Linux: tar.gz and .deb
# scripts/package.sh builds all of them.

include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME bermifier)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the bermifier developers")
set(CPACK_PACKAGE_CONTACT "bermifier developers <dev@bermifier.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "embankment sections for the maps of a hex-grid wargame")
# Debian shows the description as it stands: lines kept short by hand.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "bermifier is a console batch tool for the scenario files of a hex-grid"
  "wargame. Run in a scenario folder, it gives every main map (*.map) an"
  "embankment section computed from the map's hex elevations, updates the"
  "map's checksum and writes the map back. It asks before it re-processes a"
  "map that already has a section, and patches every parameter file (*.pdt)."
  "It can back files up first and leave a report of the run.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)

if(WIN32)
  # The zip is unpacked by hand and the exe copied into a scenario folder:
  # everything sits at the top, and the texts have the line ends Windows uses.
  install(TARGETS bermifier bermifier-render RUNTIME DESTINATION .)
  set(texts_dir ${CMAKE_CURRENT_BINARY_DIR}/package-texts)
  set(texts)
  foreach(pair "doc/README.txt.in=README.txt" "LICENSE=LICENSE.txt")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 input)
    list(GET pair 1 output)
    add_custom_command(OUTPUT ${texts_dir}/${output}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_CURRENT_SOURCE_DIR}/${input}
              -DOUTPUT=${texts_dir}/${output} -DVERSION=${PROJECT_VERSION}
              -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/crlf-text.cmake
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${input} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/crlf-text.cmake
      VERBATIM)
    list(APPEND texts ${texts_dir}/${output})
  endforeach()
  add_custom_target(bermifier_package_texts ALL DEPENDS ${texts})
  install(FILES ${texts} DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME bermifier-${PROJECT_VERSION}-win64)
else()
  install(TARGETS bermifier bermifier-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES doc/bermifier.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # Debian keeps the licence of every package under this name.
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME bermifier-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    list(APPEND CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
    set(CPACK_DEBIAN_PACKAGE_SECTION games)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    # Architecture from dpkg (CPack's default), dependencies from dpkg-shlibdeps.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
endif()

include(CPack)
