# SPDX-License-Identifier: MIT
# A Debian package of the installed files, built by CPack (`make package`), and the
# two files Debian wants beside every package's documentation: the machine-readable
# copyright file and the changelog (made from CHANGELOG.md).
set(TARNO_PACKAGE_MAINTAINER "tarno maintainers <maintainers@tarno.dev>"
    CACHE STRING "Maintainer field of the Debian package and its changelog")

install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT programs)

# changelog.gz: the released entries of CHANGELOG.md in Debian's form (a native
# package keeps its only changelog there).
set(changelog_md ${CMAKE_SOURCE_DIR}/CHANGELOG.md)
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${changelog_md} -DOUTPUT=${changelog} -DPACKAGE=tarno
          "-DMAINTAINER=${TARNO_PACKAGE_MAINTAINER}" -P ${CMAKE_SOURCE_DIR}/cmake/DebianChangelog.cmake
  DEPENDS ${changelog_md} ${CMAKE_SOURCE_DIR}/cmake/DebianChangelog.cmake
  COMMENT "Writing the Debian changelog from CHANGELOG.md"
  VERBATIM)
if(TARNO_GZIP)
  add_custom_command(OUTPUT ${changelog}.gz
    COMMAND ${TARNO_GZIP} -9 -n -c ${changelog} > ${changelog}.gz
    DEPENDS ${changelog}
    VERBATIM)
  add_custom_target(debian_changelog ALL DEPENDS ${changelog}.gz)
  install(FILES ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)
else()
  add_custom_target(debian_changelog ALL DEPENDS ${changelog})
  install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)
endif()
add_dependencies(tarno_data debian_changelog)
# The package's version should have its entry; without one, the changelog names an
# older version than the package.
file(STRINGS ${changelog_md} release_headings REGEX "^## [0-9]")
if(NOT release_headings MATCHES "## ${PROJECT_VERSION} - ")
  message(WARNING "CHANGELOG.md has no entry \"## ${PROJECT_VERSION} - <date>\"")
endif()

# The files under /etc are the sysop's: dpkg keeps their changes on upgrade and
# removes them only on purge. The maintainer scripts reload systemd's units and stop
# the service on removal; none enables or starts it.
file(WRITE ${CMAKE_BINARY_DIR}/packaging/conffiles
     "${TARNO_ENVIRONMENT_FILE}\n${TARNO_LOGROTATE_FILE}\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarno)
set(CPACK_PACKAGE_VENDOR "tarno")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TARNO_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "CD-ROM listing converter and file request server for a BBS")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TARNO_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS logrotate)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_BINARY_DIR}/packaging/conffiles ${CMAKE_SOURCE_DIR}/packaging/postinst
    ${CMAKE_SOURCE_DIR}/packaging/prerm ${CMAKE_SOURCE_DIR}/packaging/postrm)
# 0644 for conffiles, 0755 for the scripts, whatever the checkout gave them.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The long description; CPack puts the summary above it and indents it for the
# control file (an empty line becomes " .").
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "tarnodir turns the file listing that comes with a CD-ROM into a BBS
file-area listing whose entries carry the full CD-ROM path of each file;
it asks on one 80x25 screen, lists a real directory, or converts a whole set
of listings in a batch run.

tarnoreq serves file requests that BBS nodes leave in a shared directory:
it wakes the CD-ROM drive, copies each file under a temporary name, renames
it to the name the node waits for, logs it, runs scheduled commands and obeys
a command file.")

# Library dependencies from the binaries themselves, when dpkg-shlibdeps is here.
find_program(TARNO_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TARNO_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libiso9660-11, libarchive13t64 | libarchive13")
endif()

include(CPack)
