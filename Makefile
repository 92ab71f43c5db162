# Two commands for a newcomer: `make test` and `make demo`.
JOBS ?= $(shell nproc)

.PHONY: all build test asan demo fuzz bench clean

all: build

build:
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

test: build
	ctest --preset default -j $(JOBS)

asan:
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

demo: build
	bash examples/demo.sh build/bin

fuzz:
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	bash fuzz/run.sh build-fuzz/bin

bench:
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)

clean:
	rm -rf build build-asan build-fuzz build-bench
