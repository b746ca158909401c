# The two set-up commands are `make run` and `make test`; each installs what it needs.
.PHONY: all build run test bench fuzz format clean

# Build settings, applied at every make and kept until set again (see README.md):
#   make PAYLOAD=<folder>    the payload folder packed into the installer
#   make PAYLOAD=            back to the demo payload
#   ORVELUND_CMAKE_ARGS='-Dname=value ...' make    any other setting
# `make test ARGS="-R pack_tests"` passes ARGS to the test runner (ctest).
ifeq ($(origin PAYLOAD),command line)
export ORVELUND_PAYLOAD := $(value PAYLOAD)
export ORVELUND_PAYLOAD_SET := 1
endif

all: build

build:
	@scripts/bootstrap
	@scripts/build

run: build
	@scripts/run

test: build
	@scripts/test $(ARGS)

bench: build
	@scripts/bench

fuzz:
	@scripts/bootstrap
	@scripts/fuzz

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
