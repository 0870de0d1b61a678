# Installing the suite (cmake --install) and its Debian package (cpack -G DEB).
include(GNUInstallDirs)

# The programs, the inspector and the tools a user needs (the colour file
# maker, the chart drawer, the master disk maker), each with its manual page,
# gzipped (gzip -n: no name or time in it, so the same page always gives the
# same bytes); the settings file's page in section 5.
set(man_out ${CMAKE_BINARY_DIR}/man)
set(man_pages)
set(links ${CMAKE_BINARY_DIR}/links)
file(MAKE_DIRECTORY ${links})
function(qarv_manual page section)
  add_custom_command(
    OUTPUT ${man_out}/${page}.${section}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${man_out}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/${page}.${section}
            ${man_out}/${page}.${section}
    COMMAND gzip -9nf ${man_out}/${page}.${section}
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/${page}.${section}
    COMMENT "Manual page ${page}.${section}.gz")
  set(man_pages ${man_pages} ${man_out}/${page}.${section}.gz PARENT_SCOPE)
  install(FILES ${man_out}/${page}.${section}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
set(completed)
foreach(program Cht2Qcd QARVTXT QARVINST qarvinspect makecolours chartmake makedisks qarvconvert)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    qarv_manual(${program} 1)
    # The programs also under their names in lower case, as Linux commands
    # are typed, with their manual pages.
    string(TOLOWER ${program} lower)
    if(NOT lower STREQUAL program)
      file(CREATE_LINK ${program} ${links}/${lower} SYMBOLIC)
      file(CREATE_LINK ${program}.1.gz ${links}/${lower}.1.gz SYMBOLIC)
      install(FILES ${links}/${lower} DESTINATION ${CMAKE_INSTALL_BINDIR})
      install(FILES ${links}/${lower}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
      list(APPEND completed ${lower})
    endif()
    list(APPEND completed ${program})
  endif()
endforeach()
qarv_manual(qarvel3-settings 5)

# Completion for bash, where bash-completion looks for it: a file under each
# command's name, the converter's its own, the others' one file.
list(REMOVE_ITEM completed qarvconvert)
list(GET completed 0 first)
install(FILES ${CMAKE_SOURCE_DIR}/tools/qarvel3.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${first})
list(REMOVE_AT completed 0)
foreach(command ${completed})
  file(CREATE_LINK ${first} ${links}/completion-${command} SYMBOLIC)
  install(FILES ${links}/completion-${command}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${command})
endforeach()
if(TARGET qarvconvert)
  install(FILES ${CMAKE_SOURCE_DIR}/tools/qarvconvert.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME qarvconvert)
endif()

# The package's copyright in Debian's machine-readable form, its licence
# taken from LICENSE; and the changelog, gzipped as Debian has it.
file(READ ${CMAKE_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^MIT License\n\nCopyright \\(c\\) ([^\n]*)\n\n" "" licence_text "${licence}")
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" holder "${licence}")
set(holder ${CMAKE_MATCH_1})
string(REGEX REPLACE "\n$" "" licence_text "${licence_text}")
string(REGEX REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
string(REGEX REPLACE "\n" "\n " licence_text "${licence_text}")
file(WRITE ${CMAKE_BINARY_DIR}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: qarvel3\n"
  "Upstream-Contact: ${QARV_MAINTAINER}\n"
  "Source: ${QARV_HOMEPAGE}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${holder}\n"
  "License: Expat\n"
  "\n"
  "License: Expat\n"
  " ${licence_text}\n")
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/changelog ${CMAKE_BINARY_DIR}/changelog
  COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/changelog
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/changelog
  COMMENT "Changelog")
add_custom_target(package_docs ALL DEPENDS ${man_pages} ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/copyright ${CMAKE_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The README for the installed suite, and the samples the manual pages and
# it name, where they stay on a minimal system (which drops /usr/share/doc):
# the sample charts (beside the drawings they are made from), the sample
# texts in code page 437 and the installer's master disks, as the build made
# them.
install(FILES ${CMAKE_SOURCE_DIR}/docs/README.installed DESTINATION ${CMAKE_INSTALL_DOCDIR}
        RENAME README)
set(QARV_SAMPLES ${CMAKE_INSTALL_DATADIR}/qarvel3)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/charts/ DESTINATION ${QARV_SAMPLES}/charts
        FILES_MATCHING PATTERN "*.txt")
foreach(example examples:charts example_texts:texts sampledisks:disks)
  string(REPLACE ":" ";" example ${example})
  list(GET example 0 target)
  list(GET example 1 folder)
  if(TARGET ${target})
    install(DIRECTORY ${CMAKE_BINARY_DIR}/examples/${folder}/ DESTINATION ${QARV_SAMPLES}/${folder})
  endif()
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qarvel3)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QARV_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QARV_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QARV_HOMEPAGE}")
# The floppy image tools, to look into and make the disk images the drives
# take; the VGA console font that qarvinspect --png draws with.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mtools, dosfstools, console-setup-linux")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Qarvel 3 chart converter, text-to-image converter and installer")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "The full-screen text-mode utilities of the chart package Qarvel 3 on Linux\n"
    "terminals: Cht2Qcd translates legacy .cht charts into Qarvel 3 .qcd charts,\n"
    "QARVTXT turns a block of a text file into a Qarvel 3 .img image, QARVINST\n"
    "installs the package from its master disks and adds printer drivers. They\n"
    "run on a small emulated PC whose DOS drives are folders of this machine.\n"
    "qarvinspect tells what a chart, image or floppy disk image holds and shows\n"
    "it; qarvconvert converts charts and texts from the command line, for\n"
    "scripts; makedisks makes master disks. Samples are in /usr/share/qarvel3.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# dpkg-shlibdeps (dpkg-dev) names the libraries the programs link, with their
# versions; without it, the same list by hand.
find_program(QARV_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QARV_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, libncursesw6, libtinfo6, zlib1g")
  if(PNG_FOUND)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libpng16-16")
  endif()
endif()
include(CPack)
