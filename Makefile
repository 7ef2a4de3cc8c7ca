# The two commands of the quick start, plus a benchmark run.
BUILD_TEST    := build/test
BUILD_RELEASE := build/release
BUILD_BENCH   := build/bench
BUILD_WINDOWS := build/windows
JOBS          := $(shell nproc)

.PHONY: all deps test run bench windows windows-build format format-check clean

all: test

deps:
	@bash scripts/install-deps.sh

# Debug build with warnings as errors and the address and undefined-behaviour
# sanitizers, and the Windows build with its tests under Wine (the Linux build
# drives the Windows program end to end).
test: deps format-check windows-build
	cmake -S . -B $(BUILD_TEST) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	      -DCLACKWISE_WERROR=ON -DCLACKWISE_SANITIZE=ON -DCLACKWISE_TESTS=ON \
	      -DCLACKWISE_WINDOWS_BIN=$(CURDIR)/$(BUILD_WINDOWS)/bin
	cmake --build $(BUILD_TEST) -j $(JOBS)
	cd $(BUILD_WINDOWS) && ctest --output-on-failure -j $(JOBS) --timeout 300
	cd $(BUILD_TEST) && ctest --output-on-failure -j $(JOBS) --timeout 600

# Cross-built with MinGW-w64; its tests run under Wine.
windows-build: deps
	cmake -S . -B $(BUILD_WINDOWS) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	      -DCMAKE_BUILD_TYPE=Release -DCLACKWISE_WERROR=ON -DCLACKWISE_TESTS=ON
	cmake --build $(BUILD_WINDOWS) -j $(JOBS)

# The Windows download: build/windows/Clackwise-<version>-win64.zip.
windows: windows-build
	cmake --build $(BUILD_WINDOWS) --target clackwise_windows_zip
	@ls -l $(BUILD_WINDOWS)/Clackwise-*-win64.zip

run: deps
	cmake -S . -B $(BUILD_RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCLACKWISE_TESTS=OFF
	cmake --build $(BUILD_RELEASE) -j $(JOBS)
	bash scripts/run.sh $(BUILD_RELEASE)/bin

bench:
	@bash scripts/install-deps.sh --bench
	cmake -S . -B $(BUILD_BENCH) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	      -DCLACKWISE_TESTS=OFF -DCLACKWISE_BENCH=ON
	cmake --build $(BUILD_BENCH) -j $(JOBS)
	bash bench/run.sh $(BUILD_BENCH)/bin $(BENCH_ARGS)

SOURCES = git ls-files -co --exclude-standard -- '*.cpp' '*.h' ':!:build/*'

format:
	$(SOURCES) | xargs clang-format -i

# Every source as .clang-format lays it out.
format-check: deps
	$(SOURCES) | xargs clang-format --dry-run --Werror

clean:
	rm -rf build
