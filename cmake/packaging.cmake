# Install rules and the .deb.
#
# Linux: bin/veltram, the manual page veltram(1), and the copyright and changelog files in
# share/doc/veltram. The readme for the .tar.gz (README, configured here) is no install rule:
# under /usr or /usr/local a README at the top would be out of place, so scripts/package.sh puts
# it into the archive's top folder itself.
# Windows: veltram.exe, README.txt (the users' manual, which the usage points to) and LICENSE.txt
# side by side in one folder, which a user unpacks anywhere and runs from there.
#
# scripts/package.sh makes the packages from these. CPack packs the .deb, whose entries it sorts
# and dates by SOURCE_DATE_EPOCH, so that one commit packs into the same bytes. CPack's archive
# generators add their entries in the order the file system lists them, which differs from one
# file system to the next; so the script packs the .tar.gz and the .zip itself.

# LICENSE is the one copy of the terms; each package gets them in its own platform's form.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE VELTRAM_LICENSE)
# The holder from the licence's copyright line, for the readmes and Debian's copyright file.
if(NOT VELTRAM_LICENSE MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.+)$")
  message(FATAL_ERROR "LICENSE has no copyright line followed by the terms")
endif()
set(VELTRAM_COPYRIGHT_HOLDER "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" VELTRAM_TERMS)

# The user's manual has one source, docs/manual.md: the manual page is made from it, and each
# package's readme is the package's own few lines followed by the manual's text.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                       ${PROJECT_SOURCE_DIR}/docs/manual.md
                                       ${PROJECT_SOURCE_DIR}/scripts/manual.py)
foreach(form man text)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/manual.py ${form}
            ${PROJECT_SOURCE_DIR}/docs/manual.md ${PROJECT_VERSION}
            ${CMAKE_CURRENT_BINARY_DIR}/manual.${form}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(READ ${CMAKE_CURRENT_BINARY_DIR}/manual.text VELTRAM_MANUAL_TEXT)

if(WIN32)
  # Notepad and every Windows editor read CR LF. The readme is the users' own, for the folder
  # they unpack: the developers' README.md speaks of building and links to files the .zip lacks.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                         ${PROJECT_SOURCE_DIR}/docs/README-windows.txt.in)
  file(READ ${PROJECT_SOURCE_DIR}/docs/README-windows.txt.in VELTRAM_README)
  string(CONFIGURE "${VELTRAM_README}" VELTRAM_README @ONLY)
  string(APPEND VELTRAM_README "\n" "${VELTRAM_MANUAL_TEXT}")
  foreach(text VELTRAM_LICENSE VELTRAM_README)
    string(REPLACE "\n" "\r\n" ${text}_CRLF "${${text}}")
  endforeach()
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt "${VELTRAM_LICENSE_CRLF}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/README.txt "${VELTRAM_README_CRLF}")
  install(TARGETS veltram RUNTIME DESTINATION .)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
          DESTINATION .)
  return()
endif()

file(READ ${PROJECT_SOURCE_DIR}/docs/README-linux.txt.in VELTRAM_README)
string(CONFIGURE "${VELTRAM_README}" VELTRAM_README @ONLY)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/README "${VELTRAM_README}\n${VELTRAM_MANUAL_TEXT}")

include(GNUInstallDirs)
install(TARGETS veltram RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual page takes the version from the project's one version; the changelog's newest entry
# must be of that version, or the packages would speak of two.
configure_file(${CMAKE_CURRENT_BINARY_DIR}/manual.man ${CMAKE_CURRENT_BINARY_DIR}/veltram.1 COPYONLY)
file(STRINGS docs/changelog VELTRAM_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT VELTRAM_CHANGELOG_TOP MATCHES "^veltram \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "docs/changelog's newest entry is not of version ${PROJECT_VERSION}")
endif()

# The manual page and the changelog are kept compressed, as Debian wants them; -n leaves out the
# time stamp, so that builds are repeatable.
set(VELTRAM_GZIPPED_DOCS)
foreach(source ${CMAKE_CURRENT_BINARY_DIR}/veltram.1 ${CMAKE_CURRENT_SOURCE_DIR}/docs/changelog)
  get_filename_component(name ${source} NAME)
  set(gzipped ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  add_custom_command(
    OUTPUT ${gzipped}
    COMMAND gzip -9 -n -c ${source} > ${gzipped}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND VELTRAM_GZIPPED_DOCS ${gzipped})
endforeach()
add_custom_target(veltram_gzipped_docs ALL DEPENDS ${VELTRAM_GZIPPED_DOCS})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/veltram.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME veltram)
set(CPACK_PACKAGE_VENDOR "The VELTRAM developers")
set(CPACK_PACKAGE_CONTACT "The VELTRAM developers <veltram@users.noreply.example>")

# Debian's machine-readable copyright file: the holder, and the terms as the Expat licence's
# text, each line led by a blank, "." for an empty one.
string(REPLACE "\n\n" "\n.\n" VELTRAM_TERMS "${VELTRAM_TERMS}")
string(REPLACE "\n" "\n " VELTRAM_TERMS "${VELTRAM_TERMS}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: veltram
Upstream-Contact: ${CPACK_PACKAGE_CONTACT}

Files: *
Copyright: ${VELTRAM_COPYRIGHT_HOLDER}
License: Expat
 ${VELTRAM_TERMS}
")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "copies files into a folder, giving taken names a number, never overwriting")
# The summary is the description's first line; this is the rest, in lines that fit the 80
# columns of a terminal once dpkg has indented them.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "VELTRAM asks for a source folder, a destination folder and an extension,\n"
       "shows what it is about to do and waits for ENTER. It then copies every\n"
       "matching plain file, one by one with cp, and gives each copy whose name is\n"
       "taken in the destination the first free numbered name (photo.jpg,\n"
       "photo0.jpg, photo1.jpg ...). A copy is moved to its name only when it is\n"
       "whole, by a move that never replaces an existing file.")
# cp is in coreutils, which every Debian system has and no package may depend on. The libraries
# are found by dpkg-shlibdeps when it is there (scripts/package.sh sees to that).
find_program(VELTRAM_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VELTRAM_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
include(CPack)
