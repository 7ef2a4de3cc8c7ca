# The two commands of the quick start, plus a benchmark run.
BUILD_TEST    := build/test
BUILD_RELEASE := build/release
BUILD_BENCH   := build/bench
BUILD_DEB     := build/deb
BUILD_WINDOWS := build/windows
JOBS          := $(shell nproc)
# WINDOWS=no leaves the Windows cross-build and its tests under Wine out of
# `make test` (they cannot depend on who runs them or where).
WINDOWS       ?= yes

.PHONY: all deps deps-test test check naming-check run run-built bench deb windows windows-configure windows-build uninstall format format-check clean

all: test

# Each command installs only its own packages; see scripts/install-deps.sh.
deps:
	@bash scripts/install-deps.sh run test

deps-test:
	@bash scripts/install-deps.sh test

# Debug build with warnings as errors and the address and undefined-behaviour sanitizers.
TEST_CONFIGURE = cmake -S . -B $(BUILD_TEST) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
                 -DCLACKWISE_WERROR=ON -DCLACKWISE_SANITIZE=ON -DCLACKWISE_TESTS=ON

# ctest in a build dir; after a failure it names the failed tests and how to
# see why (tests/support/run-ctest.sh). The status stays ctest's.
CTEST = WINDOWS=$(WINDOWS) bash tests/support/run-ctest.sh

# The Windows build's part of `make test`: its build before the suite, its
# bin folder for the test build's tests under Wine, its own tests under Wine;
# and its compile database for the naming check, which needs it configured
# only. With WINDOWS=no all of these are empty.
ifeq ($(WINDOWS),yes)
TEST_WINDOWS_BUILD   := windows-build
TEST_WINDOWS_BIN     := $(abspath $(BUILD_WINDOWS))/bin
TEST_WINDOWS_LEFT    :=
TEST_WINDOWS_CTEST    = $(CTEST) $(BUILD_WINDOWS) --output-on-failure -j $(JOBS) --timeout 300
NAMING_WINDOWS_BUILD := windows-configure
NAMING_WINDOWS_DB    := $(BUILD_WINDOWS)
else
TEST_WINDOWS_BUILD   :=
TEST_WINDOWS_BIN     :=
TEST_WINDOWS_LEFT    := @echo "make test: WINDOWS=$(WINDOWS): the Windows build and its tests under Wine are left out"
TEST_WINDOWS_CTEST   :=
NAMING_WINDOWS_BUILD :=
NAMING_WINDOWS_DB    :=
endif

# The whole suite. The package tests look at the package that `deb` makes from
# its own release build; the Windows build runs its tests under Wine, and the
# Linux build drives the Windows program end to end.
test: deps-test format-check naming-check deb $(TEST_WINDOWS_BUILD)
	$(TEST_WINDOWS_LEFT)
	$(TEST_CONFIGURE) -DCLACKWISE_DEB_DIR=$(abspath $(BUILD_DEB)) \
	      -DCLACKWISE_WINDOWS_BIN=$(TEST_WINDOWS_BIN)
	cmake --build $(BUILD_TEST) -j $(JOBS)
	$(TEST_WINDOWS_CTEST)
	$(CTEST) $(BUILD_TEST) --output-on-failure -j $(JOBS) --timeout 600
	@bash tests/support/list-skipped.sh $(BUILD_TEST)

# The quick loop: builds what the tests labelled unit (no display) need, and
# runs only those.
check:
	$(TEST_CONFIGURE)
	cmake --build $(BUILD_TEST) -j $(JOBS) --target clackwise_unit_tests
	WINDOWS=no bash tests/support/run-ctest.sh $(BUILD_TEST) --output-on-failure -j $(JOBS) -L unit
	@bash tests/support/list-skipped.sh $(BUILD_TEST)

# Cross-built with MinGW-w64; its tests run under Wine.
windows-configure:
	@bash scripts/install-deps.sh windows
	cmake -S . -B $(BUILD_WINDOWS) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	      -DCMAKE_BUILD_TYPE=Release -DCLACKWISE_WERROR=ON -DCLACKWISE_TESTS=ON

windows-build: windows-configure
	cmake --build $(BUILD_WINDOWS) -j $(JOBS)

# The Windows downloads: build/windows/Clackwise-<version>-win64.zip and .msi.
windows: windows-build
	cmake --build $(BUILD_WINDOWS) --target clackwise_windows_zip clackwise_windows_msi
	@ls -l $(BUILD_WINDOWS)/Clackwise-*-win64.zip $(BUILD_WINDOWS)/Clackwise-*-win64.msi

# Without the packages it needs and without root, it stops once install-deps.sh
# has named the one command to run as root (its exit code 3): nothing failed,
# so make run ends there, with status 0 and those lines last.
run:
	@bash scripts/install-deps.sh run || { rc=$$?; [ $$rc -eq 3 ] && exit 0; exit $$rc; }; \
	$(MAKE) --no-print-directory run-built

# make run after its packages are there.
run-built:
	cmake -S . -B $(BUILD_RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCLACKWISE_TESTS=OFF
	cmake --build $(BUILD_RELEASE) -j $(JOBS)
	bash scripts/run.sh $(BUILD_RELEASE)/bin

bench:
	@bash scripts/install-deps.sh bench
	cmake -S . -B $(BUILD_BENCH) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	      -DCLACKWISE_TESTS=OFF -DCLACKWISE_BENCH=ON
	cmake --build $(BUILD_BENCH) -j $(JOBS)
	bash bench/run.sh $(BUILD_BENCH)/bin $(BENCH_ARGS)

# The Debian package, from a release build with Debian's own (hardening) build flags.
buildflags = $(shell DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get $(1))
deb:
	@bash scripts/install-deps.sh deb
	cmake -S . -B $(BUILD_DEB) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCLACKWISE_TESTS=OFF \
	      -DCMAKE_INSTALL_PREFIX=/usr \
	      -DCMAKE_C_FLAGS="$(call buildflags,CPPFLAGS) $(call buildflags,CFLAGS)" \
	      -DCMAKE_CXX_FLAGS="$(call buildflags,CPPFLAGS) $(call buildflags,CXXFLAGS)" \
	      -DCMAKE_EXE_LINKER_FLAGS="$(call buildflags,LDFLAGS)" \
	      -DCMAKE_SHARED_LINKER_FLAGS="$(call buildflags,LDFLAGS)"
	cmake --build $(BUILD_DEB) -j $(JOBS)
	cd $(BUILD_DEB) && cpack -G DEB

# Removes what `cmake --install build/release` installed (with sudo if that did).
uninstall:
	cmake --build $(BUILD_RELEASE) --target uninstall

SOURCES = git ls-files -co --exclude-standard -- '*.cpp' '*.h' ':!:build/*'

format:
	$(SOURCES) | xargs clang-format -i

# Names as docs/conventions.md has them, where clang-tidy can check them
# (.clang-tidy), over every source the test build compiles and, with
# WINDOWS=yes, the Windows build's too (configured, not built: clang-tidy
# reads its compile database); compiler warnings are the builds' to report.
naming-check: deps-test $(NAMING_WINDOWS_BUILD)
	$(TEST_CONFIGURE)
	@bash scripts/naming-check.sh -j $(JOBS) $(BUILD_TEST) $(NAMING_WINDOWS_DB)

# Every source as .clang-format lays it out.
format-check: deps-test
	$(SOURCES) | xargs clang-format --dry-run --Werror

clean:
	rm -rf build
