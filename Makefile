# Entry points: make run, make test, make asan, make bench, make format-check.
JOBS ?= $(shell nproc)
BUILD ?= build
# Tests run many processes at once; spinning OpenMP workers would starve each other.
TEST_ENV = OMP_WAIT_POLICY=PASSIVE

.PHONY: all build run test asan bench format format-check clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The main example; its figures are in examples/watershed/out/watershed.sum.
run: build
	cd examples/watershed && ../../$(BUILD)/src/tolva watershed.prj
	@sed -n '/EVENT RUNOFF SIMULATION SUMMARY/,/mass conservation error/p' \
	  examples/watershed/out/watershed.sum

test: build
	cd $(BUILD) && $(TEST_ENV) ctest --output-on-failure -j $(JOBS)

asan:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTOLVA_SANITIZE=ON >/dev/null
	cmake --build build-asan -j $(JOBS)
	cd build-asan && $(TEST_ENV) ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTOLVA_BENCH=ON >/dev/null
	cmake --build build-bench -j $(JOBS)
	for b in build-bench/bench/*; do [ -x "$$b" ] && [ -f "$$b" ] && "$$b"; done; true

format:
	find src tests bench -name '*.cpp' -o -name '*.h' | xargs -r clang-format -i

format-check:
	find src tests bench -name '*.cpp' -o -name '*.h' | xargs -r clang-format --dry-run --Werror

clean:
	rm -rf build build-asan build-bench
