# Kestrix SFX: top-level commands. See README.md.
SHELL := /bin/sh
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake

.PHONY: all deps build native win test demo bench fuzz fuzz-build clean

all: build

deps:
	@sh scripts/install-deps

# Release tools in out/ (zampack, zamx) and the Windows module out/kestrix.sfx.
build: deps native win

native:
	@$(CMAKE) -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKX_TESTS=OFF >/dev/null
	@$(CMAKE) --build build/release -j $(JOBS)

win:
	@$(CMAKE) -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
	@$(CMAKE) --build build/win -j $(JOBS)

# Unit tests (AddressSanitizer + UBSan tree) and end-to-end tests under Wine.
test: deps win fuzz-build
	@$(CMAKE) -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=ON \
	    -DKX_OUT_DIR=$(CURDIR)/build/asan/bin -DKX_FUZZ_BUILD_DIR=$(CURDIR)/build/fuzz >/dev/null
	@$(CMAKE) --build build/asan -j $(JOBS)
	@cd build/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	    ctest --output-on-failure -j $(JOBS) --timeout 900

demo: build
	@sh scripts/demo

# The benchmark also needs the peer installer system (nsis); only it installs that.
bench:
	@sh scripts/install-deps bench
	@$(CMAKE) -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DKX_TESTS=OFF -DKX_BENCH=ON \
	    -DKX_OUT_DIR=$(CURDIR)/build/bench/bin >/dev/null
	@$(CMAKE) --build build/bench -j $(JOBS)
	@$(CMAKE) -S . -B build/bench-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=MinSizeRel \
	    -DKX_BENCH=ON -DKX_OUT_DIR=$(CURDIR)/build/bench-win/bin >/dev/null
	@$(CMAKE) --build build/bench-win -j $(JOBS) --target bench_decode_win kestrix_sfx
	@sh scripts/bench

FUZZ_SECONDS ?= 60
fuzz: deps fuzz-build
	@sh scripts/fuzz $(FUZZ_SECONDS)

fuzz-build:
	@CC=clang CXX=clang++ $(CMAKE) -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_TESTS=OFF \
	    -DKX_FUZZ=ON -DKX_OUT_DIR=$(CURDIR)/build/fuzz/bin >/dev/null
	@$(CMAKE) --build build/fuzz -j $(JOBS)

clean:
	rm -rf build out
