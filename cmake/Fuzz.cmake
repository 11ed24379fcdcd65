# SPDX-License-Identifier: MIT
# libFuzzer targets: every fuzz target (FuzzTargets.cmake) becomes build/fuzz/<name>_fuzz.
include(${CMAKE_SOURCE_DIR}/cmake/FuzzTargets.cmake)
foreach(folder ${TARNO_FUZZ_FOLDERS})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/fuzz/*_fuzz.cpp)
  foreach(source ${sources})
    get_filename_component(name ${source} NAME_WE)
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE ${TARNO_FUZZ_LIBRARY_${folder}} tarno_testing)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endforeach()
endforeach()
