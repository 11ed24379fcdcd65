# SPDX-License-Identifier: MIT
# The hardening flags a distribution builds with (Debian's dpkg-buildflags with
# hardening=+all): position-independent executables, stack protector, stack clash
# protection, control-flow protection on x86, read-only relocations bound at start-up,
# and fortified libc calls in optimised builds.
# Included before the targets are defined, so that every target gets them.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

option(TARNO_HARDENING "Build with the distribution's hardening flags" ON)
if(NOT TARNO_HARDENING)
  return()
endif()

# PIE: -fPIE for the objects, -pie for the link where the toolchain can.
check_pie_supported(OUTPUT_VARIABLE pie_output LANGUAGES CXX)
if(NOT CMAKE_CXX_LINK_PIE_SUPPORTED)
  message(STATUS "Hardening: the linker cannot make position-independent executables")
endif()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# Each flag only where the compiler knows it (-fcf-protection is x86 only,
# -mbranch-protection its counterpart on 64-bit ARM).
set(candidate_flags -fstack-protector-strong -fstack-clash-protection)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
  list(APPEND candidate_flags -fcf-protection)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  list(APPEND candidate_flags -mbranch-protection=standard)
endif()
foreach(flag ${candidate_flags})
  string(MAKE_C_IDENTIFIER "TARNO_HAS${flag}" known)
  check_cxx_compiler_flag(${flag} ${known})
  if(${known})
    add_compile_options(${flag})
  endif()
endforeach()

# _FORTIFY_SOURCE needs optimisation, and the sanitizers bring checks of their own
# that it gets in the way of. Level 3 where the compiler has the dynamic object sizes
# it relies on (glibc warns about it elsewhere); -U first: some compilers define it.
if(NOT TARNO_SANITIZE AND NOT TARNO_FUZZ)
  set(fortify_level 2)
  if((CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
     OR (CMAKE_CXX_COMPILER_ID STREQUAL "Clang"
         AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 9))
    set(fortify_level 3)
  endif()
  set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  add_compile_options("$<${optimised}:-U_FORTIFY_SOURCE>"
                      "$<${optimised}:-D_FORTIFY_SOURCE=${fortify_level}>")
endif()

# As Debian does: a format string that is not a literal, without arguments, is an error.
check_cxx_compiler_flag("-Wformat -Werror=format-security" TARNO_HAS_FORMAT_SECURITY)
if(TARNO_HAS_FORMAT_SECURITY)
  add_compile_options(-Wformat -Werror=format-security)
endif()

check_linker_flag(CXX "LINKER:-z,relro,-z,now" TARNO_HAS_RELRO_NOW)
if(TARNO_HAS_RELRO_NOW)
  add_link_options("LINKER:-z,relro,-z,now")
endif()
