# A Debian package of the installed files, built by CPack (`make package`).
set(TARNO_PACKAGE_MAINTAINER "tarno maintainers <tarno@localhost>"
    CACHE STRING "Maintainer field of the Debian package")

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
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libiso9660-11")
endif()

include(CPack)
