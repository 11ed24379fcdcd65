# SPDX-License-Identifier: MIT
# A program folder (converter/, server/): every source but main.cpp goes into a library
# that the tests link, and main.cpp makes the program in build/bin.
function(tarno_add_program library program)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX ".*/main\\.cpp$")
  add_library(${library} STATIC ${sources})
  target_link_libraries(${library} PUBLIC tarno_common)
  add_executable(${program} main.cpp)
  target_link_libraries(${program} PRIVATE ${library})
endfunction()
