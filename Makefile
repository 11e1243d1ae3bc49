# Entry points: make run, make test, make asan, make bench, make bench-build,
# make clang, make format-check, make fuzz, make fuzz-long SECONDS=N,
# make fuzz-valgrind, make sweep.
JOBS ?= $(shell nproc)
BUILD ?= build
# Tests run many processes at once; spinning OpenMP workers would starve each other.
TEST_ENV = OMP_WAIT_POLICY=PASSIVE
# No test may hang a build: a test without a limit of its own gets this one (s).
CTEST = ctest --output-on-failure --timeout 300

.PHONY: all build run test asan bench bench-build clang format format-check clean fuzz-build \
	fuzz fuzz-long fuzz-valgrind sweep

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The main example; its figures are in examples/watershed/out/watershed.sum.
# Only the program is built for it, not the tests.
run:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target tolva
	cd examples/watershed && ../../$(BUILD)/src/tolva watershed.prj
	@sed -n '/EVENT RUNOFF SIMULATION SUMMARY/,/mass conservation error/p' \
	  examples/watershed/out/watershed.sum

test: build
	cd $(BUILD) && $(TEST_ENV) $(CTEST) -j $(JOBS)

asan:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTOLVA_SANITIZE=ON >/dev/null
	cmake --build build-asan -j $(JOBS)
	cd build-asan && $(TEST_ENV) ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 $(CTEST) -j $(JOBS)

# Builds the benchmarks without running them (CI compiles them this way).
bench-build:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTOLVA_BENCH=ON >/dev/null
	cmake --build build-bench -j $(JOBS)

# The benchmarks of the hot steps, then 24 hours of the generated 10^6-cell
# terrain and its month of continuous simulation (bench/terrain; the
# projects are written into build-bench/terrain and build-bench/terrain_month).
bench: bench-build
	for b in build-bench/bench/bench_*; do [ -x "$$b" ] && [ -f "$$b" ] && "$$b"; done; true
	python3 bench/terrain/run_terrain.py build-bench/src/tolva build-bench/terrain
	python3 bench/terrain/run_terrain.py build-bench/src/tolva build-bench/terrain_month --continuous

# The whole tree, benchmarks included, with clang++ under the same -Werror,
# in build-clang/, then the tests.
clang:
	cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ \
	  -DTOLVA_BENCH=ON >/dev/null
	cmake --build build-clang -j $(JOBS)
	cd build-clang && $(TEST_ENV) $(CTEST) -j $(JOBS)

# The fuzz harnesses of fuzz/, with clang's libFuzzer and the address and
# undefined-behaviour sanitizers, in build-fuzz/ (the other builds are untouched).
fuzz-build:
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DTOLVA_FUZZ=ON >/dev/null
	cmake --build build-fuzz -j $(JOBS)

# Every harness briefly (CI); fuzz-long runs each for SECONDS seconds and
# refuses any input slower than 1 s.
FUZZ_SECONDS ?= 45
FUZZ_JOBS ?= 4
fuzz: fuzz-build
	fuzz/run_fuzzers.sh $(FUZZ_SECONDS) $(FUZZ_JOBS) 30

SECONDS ?= 600
fuzz-long: fuzz-build
	fuzz/run_fuzzers.sh $(SECONDS) $(FUZZ_JOBS) 1

# The whole-project corpora (seeds and the working corpora of fuzz-long)
# replayed once under valgrind, with the harnesses built for replay in build-replay/.
VALGRIND = valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite
fuzz-valgrind:
	cmake -S . -B build-replay -DCMAKE_BUILD_TYPE=Debug -DTOLVA_FUZZ_REPLAY=ON >/dev/null
	cmake --build build-replay -j $(JOBS) --target replay_watershed replay_projects
	$(VALGRIND) build-replay/fuzz/replay_watershed fuzz/corpus/watershed \
	  $(wildcard build-fuzz/work/watershed)
	$(VALGRIND) build-replay/fuzz/replay_projects fuzz/corpus/projects \
	  $(wildcard build-fuzz/work/projects)

# The mutation sweep of examples/watershed with the sanitizer build of the
# program (tests/fuzz/mutation_sweep.py); SWEEP_ARGS=--reduced for CI's set.
SWEEP_ARGS ?=
sweep:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTOLVA_SANITIZE=ON >/dev/null
	cmake --build build-asan -j $(JOBS) --target tolva
	python3 tests/fuzz/mutation_sweep.py build-asan/src/tolva examples/watershed \
	  build-asan/sweep --jobs $(FUZZ_JOBS) $(SWEEP_ARGS)

format:
	find src tests bench fuzz -name '*.cpp' -o -name '*.h' | xargs -r clang-format -i

format-check:
	find src tests bench fuzz -name '*.cpp' -o -name '*.h' | xargs -r clang-format --dry-run --Werror

clean:
	rm -rf build build-asan build-bench build-clang build-fuzz build-replay
