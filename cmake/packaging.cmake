# Installing the suite (cmake --install) and its Debian package (cpack -G DEB).
include(GNUInstallDirs)

# The programs and the inspector, each with its manual page. A program that
# this tree does not build yet is left out, manual page and all.
foreach(program Cht2Qcd QARVTXT QARVINST qarvinspect)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${CMAKE_SOURCE_DIR}/docs/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()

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
set(CPACK_PACKAGE_CONTACT "Qarvel 3 utilities developers <qarvel3@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Qarvel 3 chart converter, text-to-image converter and installer")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "The full-screen text-mode utilities of the chart package Qarvel 3 on Linux\n"
    "terminals: Cht2Qcd translates legacy .cht charts into Qarvel 3 .qcd charts,\n"
    "QARVTXT turns a block of a text file into a Qarvel 3 .img image, QARVINST\n"
    "installs the package from its master disks and adds printer drivers. They\n"
    "run on a small emulated PC whose DOS drives are folders of this machine.\n"
    "qarvinspect checks chart and image files and shows them as text.")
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
