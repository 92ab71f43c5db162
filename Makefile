# Two commands for a newcomer: `make demo` and `make test`. Each stage prints one line; its whole
# output goes to a log in the build directory and is shown only when the stage fails.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
MAKEFLAGS += --no-print-directory

STAGE = @scripts/stage.sh
NEEDS = @scripts/packages.sh

.PHONY: all build release test asan demo install deb fuzz bench windows windows-test clean

all: build

# The full build with the tests (build/).
build:
	$(NEEDS) test
	$(STAGE) "configure" build/configure.log cmake --preset default
	$(STAGE) "build" build/build.log cmake --build --preset default -j $(JOBS)

test: build
	$(STAGE) "test" build/test.log ctest --preset default -j $(JOBS)
	@grep -h "tests passed" build/test.log

# The programs alone, without any test framework (build-release/): for the demo, install, deb.
release:
	$(NEEDS) demo
	$(STAGE) "configure (release)" build-release/configure.log cmake --preset release
	$(STAGE) "build (release)" build-release/build.log cmake --build --preset release -j $(JOBS)

demo: release
	@bash examples/demo.sh build-release/bin

install: release
	$(STAGE) "install into $(PREFIX)" build-release/install.log \
		cmake --install build-release --prefix $(PREFIX)

deb: release
	$(STAGE) "package (deb)" build-release/package.log \
		cpack --config build-release/CPackConfig.cmake -B build-release/packages
	@ls build-release/packages/*.deb

asan:
	$(NEEDS) test
	$(STAGE) "configure (asan)" build-asan/configure.log cmake --preset asan
	$(STAGE) "build (asan)" build-asan/build.log cmake --build --preset asan -j $(JOBS)
	$(STAGE) "test (asan)" build-asan/test.log ctest --preset asan -j $(JOBS)
	@grep -h "tests passed" build-asan/test.log

fuzz:
	$(NEEDS) ci
	$(STAGE) "configure (fuzz)" build-fuzz/configure.log cmake --preset fuzz
	$(STAGE) "build (fuzz)" build-fuzz/build.log cmake --build --preset fuzz -j $(JOBS)
	$(STAGE) "fuzz" build-fuzz/fuzz.log bash fuzz/run.sh build-fuzz/bin

bench:
	$(STAGE) "configure (bench)" build-bench/configure.log cmake --preset bench
	$(STAGE) "build (bench)" build-bench/build.log cmake --build --preset bench -j $(JOBS)

# kovra.exe and kovra-unlocked.exe for 32-bit Windows (build-windows/bin), cross-built with MinGW-w64.
windows:
	$(NEEDS) windows
	$(STAGE) "configure (windows)" build-windows/configure.log cmake --preset windows
	$(STAGE) "build (windows)" build-windows/build.log cmake --build --preset windows -j $(JOBS)

# The unit and scenario tests of a 64-bit build of the same sources, run under wine64 (32-bit
# programs cannot run on a kernel without 32-bit support). GoogleTest is built for the target first.
#
# wine64 here has no preloader: its heap starts anywhere in the gigabyte above its loader, and about
# one process start in ten thousand finds it on the page wine must map at 0x7ffe0000 ("failed to
# map the shared user data"); CreateProcess then fails with ERROR_INTERNAL_ERROR. Without
# address-space randomisation (setarch -R, inherited by every process the stage starts) the heap
# starts right after the loader and the start never fails this way.
# Wine also runs in a prefix of this build's own, made up front by one process (not raced for by
# the first tests), with one wine server and session for the whole test stage, started before the
# tests (the wine services keep the output of the program that starts them open, and a test's
# would never end) and stopped at the end whatever the outcome. No other prefix or server is
# touched.
WINDOWS_GTEST = build-windows-test/googletest
WINE = /usr/lib/wine/wine64
WINESERVER = /usr/lib/wine/wineserver
NO_ASLR := $(shell setarch x86_64 -R true 2>/dev/null && echo setarch x86_64 -R)
windows-test: export WINEPREFIX = $(CURDIR)/build-windows-test/wine
windows-test: export WINEDEBUG = -all
windows-test:
	$(NEEDS) windows
	@[ -n "$(NO_ASLR)" ] || echo "note: address-space randomisation cannot be turned off here" \
		"(setarch -R); now and then wine may fail to start a program"
	$(STAGE) "googletest (windows)" $(WINDOWS_GTEST)/build.log bash -c \
		'cmake -S /usr/src/googletest -B $(WINDOWS_GTEST)/build \
		   -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
		   -DCMAKE_INSTALL_PREFIX=$(CURDIR)/$(WINDOWS_GTEST) && \
		 cmake --build $(WINDOWS_GTEST)/build -j $(JOBS) && cmake --install $(WINDOWS_GTEST)/build'
	$(STAGE) "wine prefix" build-windows-test/wine.log $(NO_ASLR) bash -c \
		'$(WINE) wineboot --init && $(WINESERVER) --wait'
	$(STAGE) "configure (windows-test)" build-windows-test/configure.log cmake --preset windows-test
	$(STAGE) "build (windows-test)" build-windows-test/build.log \
		$(NO_ASLR) cmake --build --preset windows-test -j $(JOBS)
	$(STAGE) "test (windows-test, wine64)" build-windows-test/test.log $(NO_ASLR) bash -c \
		'trap "$(WINESERVER) --kill" EXIT; $(WINESERVER) --wait && $(WINESERVER) --persistent && \
		 $(WINE) wineboot --init </dev/null && ctest --preset windows-test -j $(JOBS)'
	@grep -h "tests passed" build-windows-test/test.log

clean:
	rm -rf build build-release build-asan build-fuzz build-bench build-windows build-windows-test
