# Everyday commands over CMake.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
PACKAGE_BUILD ?= build-package
FUZZ_BUILD ?= build-fuzz
# Seconds of each fuzz target's smoke run in `make fuzz`.
FUZZ_SECONDS ?= 30
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build test sanitize demo bench deps clean install package fuzz lint

all: build

deps:
	@scripts/ensure-deps

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTARNO_WERROR=ON $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTARNO_WERROR=ON -DTARNO_SANITIZE=ON -DTARNO_BUILD_BENCH=OFF
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	examples/run-demo $(BUILD)/bin/tarnodir

bench: build
	bench/run-all $(BUILD)

# Installs the programs, manual pages and examples under PREFIX (DESTDIR is honoured).
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package (.deb) in $(PACKAGE_BUILD)/packages/, from a Release build without tests.
package: deps
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DTARNO_BUILD_TESTS=OFF \
	  -DTARNO_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB
	@ls -1 $(PACKAGE_BUILD)/packages/*.deb

# The libFuzzer targets (clang, sanitizers), each run for FUZZ_SECONDS.
fuzz:
	@scripts/ensure-deps fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTARNO_FUZZ=ON \
	  -DTARNO_BUILD_TESTS=OFF -DTARNO_BUILD_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	scripts/fuzz-smoke $(FUZZ_BUILD) $(FUZZ_SECONDS)

# clang-tidy over the compile database and clang-format in dry-run mode.
lint: $(BUILD)/CMakeCache.txt
	@scripts/ensure-deps lint
	scripts/lint $(BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(PACKAGE_BUILD) $(FUZZ_BUILD)
