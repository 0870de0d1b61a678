# Installing the suite (cmake --install) and its Debian package (cpack -G DEB).
include(GNUInstallDirs)

# The programs, the inspector and the tools a user needs (the colour file
# maker, the chart drawer), each with its manual page, gzipped (gzip -n: no
# name or time in it, so the same page always gives the same bytes).
set(man_out ${CMAKE_BINARY_DIR}/man)
set(man_pages)
foreach(program Cht2Qcd QARVTXT QARVINST qarvinspect makecolours chartmake qarvconvert)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    add_custom_command(
      OUTPUT ${man_out}/${program}.1.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${man_out}
      COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/docs/${program}.1 ${man_out}/${program}.1
      COMMAND gzip -9nf ${man_out}/${program}.1
      DEPENDS ${CMAKE_SOURCE_DIR}/docs/${program}.1
      COMMENT "Manual page ${program}.1.gz")
    list(APPEND man_pages ${man_out}/${program}.1.gz)
    install(FILES ${man_out}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()

# The converter's completion for bash, where bash-completion looks for it.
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
  "Upstream-Contact: Qarvel 3 utilities developers <qarvel3@example.org>\n"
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

# The README and the examples as the programs take them, made in the build
# folder: the sample charts (beside the drawings they are made from), the
# sample texts in code page 437 and the installer's master disks.
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/charts/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/charts
        FILES_MATCHING PATTERN "*.txt")
foreach(example examples:charts example_texts:texts sampledisks:disks)
  string(REPLACE ":" ";" example ${example})
  list(GET example 0 target)
  list(GET example 1 folder)
  if(TARGET ${target})
    install(DIRECTORY ${CMAKE_BINARY_DIR}/examples/${folder}/
            DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/${folder})
  endif()
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qarvel3)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Qarvel 3 utilities developers <qarvel3@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Qarvel 3 chart converter, text-to-image converter and installer")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "The full-screen text-mode utilities of the chart package Qarvel 3 on Linux\n"
    "terminals: Cht2Qcd translates legacy .cht charts into Qarvel 3 .qcd charts,\n"
    "QARVTXT turns a block of a text file into a Qarvel 3 .img image, QARVINST\n"
    "installs the package from its master disks and adds printer drivers. They\n"
    "run on a small emulated PC whose DOS drives are folders of this machine.\n"
    "qarvinspect checks chart and image files and shows them as text;\n"
    "qarvconvert converts charts and texts from the command line, for scripts.")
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
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, libncursesw6, libtinfo6")
endif()
include(CPack)
