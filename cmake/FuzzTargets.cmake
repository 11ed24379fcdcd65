# SPDX-License-Identifier: MIT
# The fuzz targets: every <folder>/fuzz/<name>_fuzz.cpp, with the library it links.
# Seeds are <folder>/fuzz/seeds/<name>/. Used by the libFuzzer build and by the
# replay of kept inputs in the tests.
set(TARNO_FUZZ_FOLDERS common/dos converter server)
set(TARNO_FUZZ_LIBRARY_common/dos tarno_common)
set(TARNO_FUZZ_LIBRARY_converter tarno_converter)
set(TARNO_FUZZ_LIBRARY_server tarno_server)
