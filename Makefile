# The two commands of the quick start, plus a benchmark run.
BUILD_TEST    := build/test
BUILD_RELEASE := build/release
BUILD_BENCH   := build/bench
JOBS          := $(shell nproc)

.PHONY: all deps deps-test test run bench format format-check clean

all: test

# Each command installs only its own packages; see scripts/install-deps.sh.
deps:
	@bash scripts/install-deps.sh run test

deps-test:
	@bash scripts/install-deps.sh test

# Debug build with warnings as errors and the address and undefined-behaviour sanitizers.
test: deps-test format-check
	cmake -S . -B $(BUILD_TEST) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	      -DCLACKWISE_WERROR=ON -DCLACKWISE_SANITIZE=ON -DCLACKWISE_TESTS=ON
	cmake --build $(BUILD_TEST) -j $(JOBS)
	cd $(BUILD_TEST) && ctest --output-on-failure -j $(JOBS) --timeout 600

run:
	@bash scripts/install-deps.sh run
	cmake -S . -B $(BUILD_RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCLACKWISE_TESTS=OFF
	cmake --build $(BUILD_RELEASE) -j $(JOBS)
	bash scripts/run.sh $(BUILD_RELEASE)/bin

bench:
	@bash scripts/install-deps.sh bench
	cmake -S . -B $(BUILD_BENCH) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	      -DCLACKWISE_TESTS=OFF -DCLACKWISE_BENCH=ON
	cmake --build $(BUILD_BENCH) -j $(JOBS)
	bash bench/run.sh $(BUILD_BENCH)/bin $(BENCH_ARGS)

SOURCES = git ls-files -co --exclude-standard -- '*.cpp' '*.h' ':!:build/*'

format:
	$(SOURCES) | xargs clang-format -i

# Every source as .clang-format lays it out.
format-check: deps-test
	$(SOURCES) | xargs clang-format --dry-run --Werror

clean:
	rm -rf build
