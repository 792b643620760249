# Front end to the CMake build: `make` builds, `make check` runs every test, `make demo` runs the main job.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

FUZZ_SECONDS ?= 60
FUZZERS = decode_fuzzer decode_whole_fuzzer raster_frame_fuzzer roundtrip_fuzzer clip_parsers_fuzzer video_file_fuzzer

.PHONY: all setup build check check-sanitize check-tsan check-install fuzz demo bench clean

all: build

setup:
	./tools/setup.sh

$(BUILD)/CMakeCache.txt: | setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

check: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

check-install: build
	./tools/check_install.sh $(BUILD)

# The tests that run threads (the library's sessions side by side, the transform's worker threads,
# clip3d's group pool) once more under ThreadSanitizer, with the programs they start.
TSAN_TESTS = library_threads_test wavelet_fast_test $(patsubst tests/%.cpp,%,$(wildcard tests/clip3d_*_test.cpp))
check-tsan: setup
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLG_TSAN=ON
	cmake --build build-tsan -j $(JOBS) --target $(TSAN_TESTS) enc3d dec3d make_sequence clip3d
	set -e; for t in $(TSAN_TESTS); do echo "tsan: $$t"; (cd build-tsan/tests && TSAN_OPTIONS=halt_on_error=1 ./$$t --gtest_brief=1); done

check-sanitize: setup
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DLG_SANITIZE=ON
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ctest --output-on-failure -j $(JOBS)

# Builds the libFuzzer harnesses with clang (ASan and UBSan on) and runs each for FUZZ_SECONDS seconds.
fuzz: setup
	CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLG_FUZZ=ON -DLG_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS) --target $(FUZZERS)
	./tools/run_fuzzers.sh build-fuzz $(FUZZ_SECONDS) $(FUZZERS)

# Only the programs the demo runs.
demo: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target make_sequence enc3d dec3d clip3d
	./tools/demo.sh $(BUILD)

bench: build
	./bench/run_bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) build-sanitize build-tsan build-fuzz
