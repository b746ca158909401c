# The two set-up commands are `make run` and `make test`; each installs what it needs.
.PHONY: all build run test bench fuzz format clean

all: build

build:
	@scripts/bootstrap
	@scripts/build

run: build
	@scripts/run

test: build
	@scripts/test

bench: build
	@scripts/bench

fuzz:
	@scripts/bootstrap
	@scripts/fuzz

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
