# SPDX-License-Identifier: MIT
# Everyday commands over CMake.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
PACKAGE_BUILD ?= build-package
FUZZ_BUILD ?= build-fuzz
# clang-tidy reads each file of the compile database: the tests without unity units.
LINT_BUILD ?= build-lint
# Seconds of each fuzz target's smoke run in `make fuzz`.
FUZZ_SECONDS ?= 30
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# What `deps` makes sure of: the test tools for test and sanitize, otherwise only what
# the programs need (make, make demo and make install need no GoogleTest).
DEPS_MODE = $(if $(filter test sanitize,$(MAKECMDGOALS)),test,build)

.PHONY: all build programs test sanitize demo bench deps clean install package fuzz lint

all: build

deps:
	@scripts/ensure-deps $(DEPS_MODE)

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTARNO_WERROR=ON $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Only the two programs.
programs: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target tarnodir tarnoreq

# Configured again with the tests required: a build made without GoogleTest has none.
test: deps $(BUILD)/CMakeCache.txt
	cmake -S . -B $(BUILD) -DTARNO_BUILD_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTARNO_WERROR=ON -DTARNO_SANITIZE=ON -DTARNO_BUILD_BENCH=OFF
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS)

demo: programs
	examples/run-demo $(BUILD)/bin/tarnodir

bench: build
	bench/run-all $(BUILD)

# Installs the programs, manual pages, examples and the service files under PREFIX
# (DESTDIR is honoured). The build is configured for PREFIX first: the unit file names
# the installed program.
install: $(BUILD)/CMakeCache.txt
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j $(JOBS) --target tarnodir tarnoreq tarno_data
	cmake --install $(BUILD)

# A Debian package (.deb) in $(PACKAGE_BUILD)/packages/, from a Release build without
# tests, checked with lintian where it is installed, and its systemd unit with
# systemd-analyze (verify, and an exposure level of at most 2.0).
package:
	@scripts/ensure-deps package
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DTARNO_BUILD_TESTS=OFF \
	  -DTARNO_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB
	@ls -1 $(PACKAGE_BUILD)/packages/*.deb
	@if command -v lintian >/dev/null 2>&1; then \
	  echo "lintian --pedantic:"; \
	  lintian --pedantic --fail-on error,warning $(PACKAGE_BUILD)/packages/*.deb; \
	else \
	  echo "note: lintian is not installed; the package was not checked"; \
	fi
	@for deb in $(PACKAGE_BUILD)/packages/*.deb; do scripts/check-unit $$deb || exit 1; done

# The libFuzzer targets (clang, sanitizers), each run for FUZZ_SECONDS.
fuzz:
	@scripts/ensure-deps fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTARNO_FUZZ=ON \
	  -DTARNO_BUILD_TESTS=OFF -DTARNO_BUILD_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	scripts/fuzz-smoke $(FUZZ_BUILD) $(FUZZ_SECONDS)

# clang-tidy over the compile database and clang-format in dry-run mode.
lint:
	@scripts/ensure-deps lint
	cmake -S . -B $(LINT_BUILD) -DCMAKE_BUILD_TYPE=Release -DTARNO_UNITY_TESTS=OFF $(CMAKE_FLAGS)
	scripts/lint $(LINT_BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(PACKAGE_BUILD) $(FUZZ_BUILD)
