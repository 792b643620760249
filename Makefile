# Front end to the CMake build: `make` builds with whatever is installed, `make check` runs every test,
# `make demo` runs the main job. Only `make check`, `make demo` and the CI targets run the Debian set-up
# (tools/setup.sh), which installs nothing where the system has no apt-get.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

FUZZ_SECONDS ?= 60
FUZZERS = decode_fuzzer decode_whole_fuzzer raster_frame_fuzzer roundtrip_fuzzer clip_parsers_fuzzer cut_fuzzer \
  progressive_decoder_fuzzer range_decoder_fuzzer video_file_fuzzer

.PHONY: all setup configure build check check-sanitize check-tsan check-install python-install check-python-install check-soft \
        check-arm64 check-s390x check-wasm viewer viewer-test-tools check-viewer bench-viewer viewer-screenshot fuzz demo \
        bench clean

all: build

setup:
	./tools/setup.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Configured again after the set-up: what it has just installed (GoogleTest, FFmpeg, ...) is found.
configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

check: setup
	$(MAKE) configure
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# The examples against an installed copy, then another project taking this one (add_subdirectory,
# and find_package after an install).
check-install: build
	./tools/check_install.sh $(BUILD)
	JOBS=$(JOBS) ./tools/check_embedding.sh

# The Python package into the interpreter PYTHON (the python3 on PATH: an active virtual environment's, or
# name one, e.g. PYTHON=/usr/bin/python3), built offline from the numpy and pybind11 it has (pip, CMake).
PYTHON ?= python3
python-install: setup
	PYTHON="$(PYTHON)" ./tools/python_install.sh

# pip's install of the package in a temporary environment, its tests run from outside the repository.
check-python-install: build
	JOBS=$(JOBS) ./tools/check_python_install.sh $(BUILD)

# The tests that run threads (the library's sessions side by side, the transform's worker threads,
# the clip layer's pool through the C interface and clip3d) once more under ThreadSanitizer, with the
# programs they start.
TSAN_TESTS = library_threads_test wavelet_fast_test clip_thread_pool_test c_interface_test \
  $(patsubst tests/%.cpp,%,$(wildcard tests/clip3d_*_test.cpp))
check-tsan: setup
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLG_TSAN=ON
	cmake --build build-tsan -j $(JOBS) --target $(TSAN_TESTS) enc3d dec3d make_sequence clip3d
	set -e; for t in $(TSAN_TESTS); do echo "tsan: $$t"; (cd build-tsan/tests && TSAN_OPTIONS=halt_on_error=1 ./$$t --gtest_brief=1); done

check-sanitize: setup
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DLG_SANITIZE=ON
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ctest --output-on-failure -j $(JOBS)

# The extended quantities in software on x86 (as on processors without the 80-bit type): the golden
# tests, the fast kernels against their plain twins, every golden case and the clip3d matrix against
# the hardware build's programs, and ten million random operations of each kind against the hardware.
SOFT_TESTS = enc3d_golden_test dec3d_golden_test library_golden_test wavelet_golden_test kernel_twins_test wavelet_fast_test
check-soft: build
	cmake -S . -B build-soft -DCMAKE_BUILD_TYPE=Release -DLG_SOFT_EXTENDED=ON -DLG_BUILD_TESTS=ON
	cmake --build build-soft -j $(JOBS) --target enc3d dec3d clip3d $(SOFT_TESTS)
	set -e; for t in $(SOFT_TESTS); do echo "soft: $$t"; (cd build-soft/tests && ./$$t --gtest_brief=1); done
	./tools/check_port.sh build-soft $(BUILD)
	LG_EXTENDED_OPERATIONS=10000000 $(BUILD)/tests/extended_float_test --gtest_brief=1

# 64-bit ARM and big-endian s390x: the programs cross-compiled and run under qemu's user-mode emulation
# on every golden case and the clip3d matrix, compared with the x86 build's. s390x, the slowest under
# emulation, codes the clips at one rate.
CROSS_CHECK = ./tools/setup.sh $(1) && \
	cmake -S . -B build-$(1) -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/cross-linux-gnu.cmake \
	  -DLG_CROSS_PROCESSOR=$(2) -DLG_BUILD_TESTS=OFF && \
	cmake --build build-$(1) -j $(JOBS) --target enc3d dec3d clip3d && \
	$(3) ./tools/check_port.sh build-$(1) $(BUILD) qemu-$(2) -L /usr/$(2)-linux-gnu
check-arm64: build
	$(call CROSS_CHECK,arm64,aarch64)
check-s390x: build
	$(call CROSS_CHECK,s390x,s390x,CLIP_RATES=1)

# WebAssembly: the programs built with emscripten and run under node, checked the same way.
check-wasm: build
	./tools/setup.sh wasm
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B build-wasm -DCMAKE_BUILD_TYPE=Release -DLG_BUILD_TESTS=OFF
	NODE_PATH=/usr/share/nodejs cmake --build build-wasm -j $(JOBS) --target enc3d dec3d clip3d
	PROGRAM_SUFFIX=.js ./tools/check_port.sh build-wasm $(BUILD) node

# The web viewer: the library built with emscripten for a page's worker, and the page as one HTML file
# in $(BUILD)/viewer/. check-viewer drives it in headless chromium against the native clip3d;
# bench-viewer prints the rate slider's times on a CIF clip; viewer-screenshot remakes the picture of docs/viewer.md.
VIEWER_PAGE = $(BUILD)/viewer/index.html
VIEWER_TEST = node viewer/browser_test.cjs $(VIEWER_PAGE) $(BUILD)/clip3d build-viewer/test
viewer: setup
	./tools/setup.sh wasm
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B build-viewer -DCMAKE_BUILD_TYPE=Release -DLG_BUILD_TESTS=OFF -DLG_VIEWER=ON
	NODE_PATH=/usr/share/nodejs cmake --build build-viewer -j $(JOBS) --target viewer_page
	mkdir -p $(BUILD)/viewer
	cp build-viewer/viewer/index.html $(VIEWER_PAGE)
	@echo "viewer: $(VIEWER_PAGE)"
viewer-test-tools: viewer $(BUILD)/CMakeCache.txt
	./tools/setup.sh viewer
	cmake --build $(BUILD) -j $(JOBS) --target clip3d
check-viewer: viewer-test-tools
	$(VIEWER_TEST)
bench-viewer: viewer-test-tools
	$(VIEWER_TEST) --measure
viewer-screenshot: viewer-test-tools
	$(VIEWER_TEST) --screenshot viewer/screenshot.png

# Builds the libFuzzer harnesses with clang (ASan and UBSan on) and runs each for FUZZ_SECONDS seconds.
fuzz: setup
	CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLG_FUZZ=ON -DLG_BUILD_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS) --target $(FUZZERS)
	./tools/run_fuzzers.sh build-fuzz $(FUZZ_SECONDS) $(FUZZERS)

# The set-up and only the programs the demo runs, quietly (the log's tail is shown if that fails); then
# the demo, which offers the viewer (`make viewer`) at its end.
DEMO_LOG = $(BUILD)/demo_build.log
demo:
	@mkdir -p $(BUILD)
	@echo "demo: set-up and build of make_sequence, enc3d, dec3d and clip3d (log: $(DEMO_LOG))"
	@{ ./tools/setup.sh && $(MAKE) --no-print-directory configure && \
	   cmake --build $(BUILD) -j $(JOBS) --target make_sequence enc3d dec3d clip3d; } >$(DEMO_LOG) 2>&1 || \
	  { tail -n 30 $(DEMO_LOG); echo "demo: the set-up or the build failed; the whole log is $(DEMO_LOG)"; exit 1; }
	@./tools/demo.sh $(BUILD) $(VIEWER_PAGE)

bench: build
	./bench/run_bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) build-sanitize build-tsan build-fuzz build-soft build-arm64 build-s390x build-wasm build-python \
	  build-viewer
