# SPDX-License-Identifier: MIT
# Install rules: the two programs, their manual pages, the examples and the service
# (systemd units, sysusers.d and tmpfiles.d entries, environment file, logrotate
# snippet). The converter is a user's command (bin, manual section 1); the server is a
# daemon (sbin, section 8), as Debian has them.
# The paths written into the service files come from CMAKE_INSTALL_PREFIX as it is
# when configuring: configure with the prefix you install to (make install does).
include(GNUInstallDirs)

if(TARGET tarnodir)
  install(TARGETS tarnodir RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
endif()
if(TARGET tarnoreq)
  install(TARGETS tarnoreq RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR} COMPONENT programs)
endif()

# A directory of systemd's for this prefix: for /usr the one the systemd package names
# (pkg-config variable `variable`), otherwise `default` under the prefix.
function(tarno_systemd_directory out variable default)
  set(directory ${default})
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    find_package(PkgConfig QUIET)
    if(PKG_CONFIG_FOUND)
      pkg_get_variable(named systemd ${variable})
      if(named)
        set(directory ${named})
      endif()
    endif()
  endif()
  set(${out} ${directory} PARENT_SCOPE)
endfunction()

# Where the service files go. The unit goes where systemd looks for the units of this
# prefix: for /usr the directory the systemd package names (/lib/systemd/system on
# Debian 12), otherwise <prefix>/lib/systemd/system (systemd searches
# /usr/local/lib/systemd/system too).
set(TARNO_SYSTEMD_UNIT_DIR "" CACHE PATH
    "Directory of the systemd unit (empty: the one for CMAKE_INSTALL_PREFIX)")
if(TARNO_SYSTEMD_UNIT_DIR)
  set(TARNO_UNIT_DIR ${TARNO_SYSTEMD_UNIT_DIR})
else()
  tarno_systemd_directory(TARNO_UNIT_DIR systemdsystemunitdir
                          ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
endif()
# The sysusers.d entry that makes the service's user goes where systemd-sysusers looks
# for this prefix's: /usr/lib/sysusers.d, or <prefix>/lib/sysusers.d (searched for
# /usr/local); the tmpfiles.d entry that makes its directories likewise.
tarno_systemd_directory(TARNO_SYSUSERS_DIR sysusersdir ${CMAKE_INSTALL_PREFIX}/lib/sysusers.d)
tarno_systemd_directory(TARNO_TMPFILES_DIR tmpfilesdir ${CMAKE_INSTALL_PREFIX}/lib/tmpfiles.d)
# /etc/default/tarnoreq and /etc/logrotate.d/tarnoreq for the prefix /usr; under
# <prefix>/etc otherwise (GNUInstallDirs' rule). The manual page names them too.
set(TARNO_ENVIRONMENT_FILE ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default/tarnoreq)
set(TARNO_LOGROTATE_FILE ${CMAKE_INSTALL_FULL_SYSCONFDIR}/logrotate.d/tarnoreq)

# Everything that is made for installing besides the programs: `make install` builds
# the programs and this, nothing else.
add_custom_target(tarno_data)

# Manual pages: tarnodir.1 to man1, tarnoreq.8 to man8, compressed as Debian wants them
# when gzip is at hand. Their heading names the project's version, as --version does.
set(TARNO_MANUAL_PAGES "")
foreach(name tarnodir.1 tarnoreq.8)
  configure_file(${CMAKE_SOURCE_DIR}/man/${name}.in ${CMAKE_BINARY_DIR}/man/${name} @ONLY)
  list(APPEND TARNO_MANUAL_PAGES ${CMAKE_BINARY_DIR}/man/${name})
endforeach()
find_program(TARNO_GZIP gzip)
set(manual_targets "")
foreach(page ${TARNO_MANUAL_PAGES})
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${name})
  if(TARNO_GZIP)
    set(compressed ${CMAKE_BINARY_DIR}/man/${name}.gz)
    # -n leaves the name and time out of the archive, so the package is reproducible.
    add_custom_command(OUTPUT ${compressed}
      COMMAND ${TARNO_GZIP} -9 -n -c ${page} > ${compressed}
      DEPENDS ${page}
      COMMENT "Compressing manual page ${name}"
      VERBATIM)
    list(APPEND manual_targets ${compressed})
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
            COMPONENT programs)
  else()
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT programs)
  endif()
endforeach()
if(manual_targets)
  add_custom_target(manual_pages ALL DEPENDS ${manual_targets})
  add_dependencies(tarno_data manual_pages)
endif()

# share/doc/tarno: the README and the examples (scripts keep their execute bit).
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)
if(EXISTS ${CMAKE_SOURCE_DIR}/examples)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
          USE_SOURCE_PERMISSIONS COMPONENT programs PATTERN ".git*" EXCLUDE)
endif()

# The service: the unit and its template for further request directories (one coding,
# two units), its user's sysusers.d entry and its directories' tmpfiles.d entry, its
# environment file and the logrotate snippet.
#   tarnoreq.service         in /srv/bbs/tarnoreq, environment /etc/default/tarnoreq
#   tarnoreq@NAME.service    in /srv/bbs/tarnoreq-NAME, environment /etc/default/tarnoreq-NAME
function(tarno_service_unit file)
  cmake_parse_arguments(PARSE_ARGV 1 unit "" "TITLE;ENABLE;DESCRIPTION;DIRECTORY;DIRECTORY_TEXT;ENVIRONMENT;ENVIRONMENT_TEXT" "")
  set(TARNO_UNIT_TITLE ${unit_TITLE})
  set(TARNO_UNIT_ENABLE ${unit_ENABLE})
  set(TARNO_UNIT_DESCRIPTION ${unit_DESCRIPTION})
  set(TARNO_UNIT_WORKING_DIRECTORY ${unit_DIRECTORY})
  set(TARNO_UNIT_WORKING_DIRECTORY_TEXT ${unit_DIRECTORY_TEXT})
  set(TARNO_UNIT_ENVIRONMENT_FILE ${unit_ENVIRONMENT})
  set(TARNO_UNIT_ENVIRONMENT_FILE_TEXT ${unit_ENVIRONMENT_TEXT})
  configure_file(${CMAKE_SOURCE_DIR}/packaging/tarnoreq.service.in
                 ${CMAKE_BINARY_DIR}/packaging/${file} @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/${file} DESTINATION ${TARNO_UNIT_DIR}
          COMPONENT programs)
endfunction()
tarno_service_unit(tarnoreq.service
  TITLE "tarnoreq, the CD-ROM request server, run headless beside the BBS."
  ENABLE tarnoreq
  DESCRIPTION "tarnoreq CD-ROM file request server for BBS nodes"
  DIRECTORY /srv/bbs/tarnoreq DIRECTORY_TEXT /srv/bbs/tarnoreq
  ENVIRONMENT ${TARNO_ENVIRONMENT_FILE} ENVIRONMENT_TEXT ${TARNO_ENVIRONMENT_FILE})
tarno_service_unit(tarnoreq@.service
  TITLE "tarnoreq for a further request directory, beside tarnoreq.service: instance\n# NAME runs in /srv/bbs/tarnoreq-NAME with its own environment file (its drive map)\n# ${TARNO_ENVIRONMENT_FILE}-NAME. Make the directory first, as root:\n#   install -d -o bbs -g bbs /srv/bbs/tarnoreq-NAME"
  ENABLE tarnoreq@NAME
  DESCRIPTION "tarnoreq CD-ROM file request server for BBS nodes (%i)"
  DIRECTORY /srv/bbs/tarnoreq-%i DIRECTORY_TEXT /srv/bbs/tarnoreq-NAME
  ENVIRONMENT ${TARNO_ENVIRONMENT_FILE}-%i ENVIRONMENT_TEXT ${TARNO_ENVIRONMENT_FILE}-NAME)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tarnoreq.sysusers DESTINATION ${TARNO_SYSUSERS_DIR}
        RENAME tarnoreq.conf COMPONENT programs)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tarnoreq.tmpfiles DESTINATION ${TARNO_TMPFILES_DIR}
        RENAME tarnoreq.conf COMPONENT programs)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tarnoreq.default
        DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default RENAME tarnoreq COMPONENT programs)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tarnoreq.logrotate
        DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/logrotate.d RENAME tarnoreq
        COMPONENT programs)
