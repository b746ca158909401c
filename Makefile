# The two set-up commands are `make run` and `make test`; each installs what it needs.
.PHONY: all build run test bench fuzz format clean repack reproducible

# Build settings, applied at every make that names them and kept until set again (a make
# that gives settings and fails, at any stage, keeps none of them; see README.md):
#   make PAYLOAD=<folder>    the payload folder packed into the installer
#   make PAYLOAD=            back to the demo payload
#   make VERSION=1.2.3       the product version (make VERSION= : back to 1.0.0)
#   make SIGN_CERT=<file.pfx> SIGN_PASSWORD_FILE=<file> [SIGN_TIMESTAMP_URL=<url>]
#                            sign the installer (SIGN_CERT= SIGN_PASSWORD_FILE= : unsigned)
#   ORVELUND_CMAKE_ARGS='-Dname=value ...' make    any other setting
# `make test ARGS="-R pack_tests"` passes ARGS to the test runner (ctest).
# Each is handed to scripts/build as ORVELUND_<NAME> with ORVELUND_<NAME>_SET=1.
define orvelund_setting
ifeq ($$(origin $(1)),command line)
export ORVELUND_$(1) := $$(value $(1))
export ORVELUND_$(1)_SET := 1
endif
endef
$(foreach name,PAYLOAD VERSION SIGN_CERT SIGN_PASSWORD_FILE SIGN_TIMESTAMP_URL,\
    $(eval $(call orvelund_setting,$(name))))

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

# Packs the payload again even when nothing in its folder seems changed.
repack:
	@rm -f "$${ORVELUND_BUILD_DIR:-build}"/win/orvelund.pak "$${ORVELUND_BUILD_DIR:-build}"/win/orvelund.pak.listing
	@scripts/bootstrap
	@scripts/build

# Builds the product twice from the current commit in two scratch folders and compares.
reproducible:
	@scripts/bootstrap
	@scripts/reproducible

clean:
	rm -rf build
