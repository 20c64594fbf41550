# Install rules and packages.
#
# Linux: bin/veltram and the manual page veltram(1), packed as a .tar.gz and a .deb.
# Windows: veltram.exe and the README side by side at the root of a .zip, which a user unpacks
# anywhere and runs from there.

if(WIN32)
  install(TARGETS veltram RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
else()
  include(GNUInstallDirs)
  install(TARGETS veltram RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Manual pages are kept compressed; -n leaves out the time stamp, so that builds are repeatable.
  set(VELTRAM_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/veltram.1.gz)
  add_custom_command(
    OUTPUT ${VELTRAM_MAN_PAGE}
    COMMAND gzip -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/docs/veltram.1 > ${VELTRAM_MAN_PAGE}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/docs/veltram.1
    VERBATIM)
  add_custom_target(veltram_man_page ALL DEPENDS ${VELTRAM_MAN_PAGE})
  install(FILES ${VELTRAM_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME veltram)
set(CPACK_PACKAGE_VENDOR "The VELTRAM developers")
set(CPACK_PACKAGE_CONTACT "The VELTRAM developers <veltram@users.noreply.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "copies files into a folder, giving taken names a number, never overwriting")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME veltram-${PROJECT_VERSION}-win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The summary above is the description's first line; this is the rest.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "VELTRAM asks for a source folder, a destination folder and an extension, shows what it\n"
      "is about to do and waits for ENTER. It then copies every matching plain file, one by\n"
      "one with cp, and gives each copy whose name is taken in the destination the first free\n"
      "numbered name (photo.jpg, photo0.jpg, photo1.jpg ...). A copy is moved to its name only\n"
      "when it is whole, by a move that never replaces an existing file.")
  string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
  # cp comes from coreutils; the libraries are found by dpkg-shlibdeps when it is there.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS coreutils)
  find_program(VELTRAM_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(VELTRAM_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "coreutils, libc6, libstdc++6, libgcc-s1")
  endif()
endif()

include(CPack)
