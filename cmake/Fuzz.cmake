# libFuzzer targets: every <folder>/fuzz/<name>_fuzz.cpp becomes build/fuzz/<name>_fuzz,
# linked with the library of its folder. Their seed inputs are <folder>/fuzz/seeds/<name>/.
set(TARNO_FUZZ_FOLDERS common converter server)
foreach(folder ${TARNO_FUZZ_FOLDERS})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/fuzz/*_fuzz.cpp)
  foreach(source ${sources})
    get_filename_component(name ${source} NAME_WE)
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE tarno_${folder})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endforeach()
endforeach()
