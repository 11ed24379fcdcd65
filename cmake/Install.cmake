# Install rules: the two programs, their manual pages and the examples.
include(GNUInstallDirs)

foreach(program tarnodir tarnoreq)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
  endif()
endforeach()

# Manual pages go to man1, compressed as Debian wants them when gzip is at hand.
set(TARNO_MANUAL_PAGES ${CMAKE_SOURCE_DIR}/man/tarnodir.1 ${CMAKE_SOURCE_DIR}/man/tarnoreq.1)
find_program(TARNO_GZIP gzip)
if(TARNO_GZIP)
  set(compressed_pages "")
  foreach(page ${TARNO_MANUAL_PAGES})
    get_filename_component(name ${page} NAME)
    set(compressed ${CMAKE_BINARY_DIR}/man/${name}.gz)
    # -n leaves the name and time out of the archive, so the package is reproducible.
    add_custom_command(OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${TARNO_GZIP} -9 -n -c ${page} > ${compressed}
      DEPENDS ${page}
      COMMENT "Compressing manual page ${name}"
      VERBATIM)
    list(APPEND compressed_pages ${compressed})
  endforeach()
  add_custom_target(manual_pages ALL DEPENDS ${compressed_pages})
  install(FILES ${compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
else()
  install(FILES ${TARNO_MANUAL_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT programs)
endif()

# share/doc/tarno: the README and the examples (scripts keep their execute bit).
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)
if(EXISTS ${CMAKE_SOURCE_DIR}/examples)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
          USE_SOURCE_PERMISSIONS COMPONENT programs PATTERN ".git*" EXCLUDE)
endif()
