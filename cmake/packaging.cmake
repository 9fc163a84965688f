# Installation and packages. The version is the project's own, from
# project(... VERSION ...) in the top CMakeLists.txt.
#   cmake --install BUILD [--prefix DIR]    the programs and their manual pages
#   cpack --config BUILD/CPackConfig.cmake  Windows: a zip; Linux: the .deb, or
#                                           with BERMIFIER_PORTABLE the tar.gz;
#                                           other systems: a tar.gz
# scripts/package.sh builds all of them.

include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/debian-changelog.cmake)

set(CPACK_PACKAGE_NAME bermifier)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the bermifier developers")
# Debian wants a maintainer's address. The project has no address that takes
# mail: problems go to its issue tracker, as the documents say, and whoever
# publishes packages of their own sets their own address here.
set(BERMIFIER_MAINTAINER "bermifier developers <dev@bermifier.invalid>" CACHE STRING
  "Maintainer of the packages, as: name <address>")
set(CPACK_PACKAGE_CONTACT "${BERMIFIER_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "embankment sections for the maps of a hex-grid wargame")
# Debian shows the description as it stands: lines kept short by hand.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "bermifier is a console batch tool for the scenario files of a hex-grid"
  "wargame. Run in a scenario folder, it gives every main map (*.map) an"
  "embankment section computed from the map's hex elevations, updates the"
  "map's checksum and writes the map back. It asks before it re-processes a"
  "map that already has a section, and patches every parameter file (*.pdt)."
  "It can back files up first and leave a report of the run."
  ""
  "bermifier-render draws a map as an SVG picture of its elevations and"
  "embankments, or a whole scenario folder as an atlas: one HTML page that"
  "tells, file by file, what a run of bermifier there would do, and draws"
  "every map. It only reads.")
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
  set(programs bermifier bermifier-render)
  install(TARGETS ${programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(CMAKE_OBJCOPY)
    # As Debian's own packages do: the compiler's notes are of no use there.
    foreach(program ${programs})
      install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${program}>\"
        COMMAND_ERROR_IS_FATAL ANY)")
    endforeach()
  endif()

  # Manual pages and the changelog compressed the way Debian wants them:
  # gzip at its best, with no name or time stamp, so the bytes depend on the
  # text alone.
  find_program(BERMIFIER_GZIP gzip REQUIRED)
  set(files_dir ${CMAKE_CURRENT_BINARY_DIR}/package-files)
  debian_changelog(${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md ${files_dir}/changelog "${BERMIFIER_MAINTAINER}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md)
  set(compressed)
  foreach(text doc/bermifier.1 doc/bermifier-render.1 ${files_dir}/changelog)
    get_filename_component(name ${text} NAME)
    get_filename_component(text ${text} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    add_custom_command(OUTPUT ${files_dir}/${name}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${files_dir}/gzip
      COMMAND ${CMAKE_COMMAND} -E copy ${text} ${files_dir}/gzip/${name}
      COMMAND ${BERMIFIER_GZIP} -9nf ${files_dir}/gzip/${name}
      COMMAND ${CMAKE_COMMAND} -E rename ${files_dir}/gzip/${name}.gz ${files_dir}/${name}.gz
      DEPENDS ${text}
      VERBATIM)
    list(APPEND compressed ${files_dir}/${name}.gz)
  endforeach()
  add_custom_target(bermifier_package_files ALL DEPENDS ${compressed})
  install(FILES ${files_dir}/bermifier.1.gz ${files_dir}/bermifier-render.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${files_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # Debian keeps the licence of every package under this name.
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

  if(BERMIFIER_PORTABLE)
    # Unpacked anywhere by hand: what it is and the oldest Linux it runs on
    # stand at its top, beside the licence.
    if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
      message(FATAL_ERROR "BERMIFIER_PORTABLE makes the archive for Linux")
    endif()
    add_custom_command(OUTPUT ${files_dir}/README
      COMMAND ${CMAKE_COMMAND} -DREADELF=${CMAKE_READELF}
              -DPROGRAM=$<TARGET_FILE:bermifier> -DRENDER_PROGRAM=$<TARGET_FILE:bermifier-render>
              -DINPUT=${CMAKE_CURRENT_SOURCE_DIR}/doc/README-portable.in -DOUTPUT=${files_dir}/README
              -DVERSION=${PROJECT_VERSION} -DPROCESSOR=${CMAKE_SYSTEM_PROCESSOR}
              -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/portable-readme.cmake
      DEPENDS ${programs} ${CMAKE_CURRENT_SOURCE_DIR}/doc/README-portable.in
              ${CMAKE_CURRENT_SOURCE_DIR}/cmake/portable-readme.cmake
      VERBATIM)
    add_custom_target(bermifier_portable_readme ALL DEPENDS ${files_dir}/README)
    install(FILES ${files_dir}/README LICENSE DESTINATION .)
    set(CPACK_GENERATOR TGZ)
  elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    # Architecture from dpkg (CPack's default), dependencies from dpkg-shlibdeps.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # The tags lintian reports wrongly, each with the reason it is wrong.
    install(FILES cmake/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME bermifier)
  else()
    set(CPACK_GENERATOR TGZ)
  endif()
  set(CPACK_PACKAGE_FILE_NAME bermifier-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
endif()

include(CPack)
