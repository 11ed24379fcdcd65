# SPDX-License-Identifier: MIT
# The tests, built where GoogleTest is at hand. TARNO_BUILD_TESTS: AUTO (the default)
# builds them when GoogleTest is found and leaves them out otherwise, so that the
# programs build without it (make demo, make install); ON insists on them, OFF leaves
# them out.
set(TARNO_BUILD_TESTS AUTO CACHE STRING "Build the tests: AUTO (when GoogleTest is found), ON, OFF")
set_property(CACHE TARNO_BUILD_TESTS PROPERTY STRINGS AUTO ON OFF)

set(tarno_tests ${TARNO_BUILD_TESTS})
if(tarno_tests STREQUAL "AUTO")
  find_package(GTest QUIET)
  if(GTest_FOUND)
    set(tarno_tests ON)
  else()
    set(tarno_tests OFF)
    message(STATUS "GoogleTest not found: the tests are not built (make test installs it)")
  endif()
endif()
if(tarno_tests)
  enable_testing()
  add_subdirectory(tests)
endif()
