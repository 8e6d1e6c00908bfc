# The two commands of the README: `make run` and `make test` (which lints first).
PRESET ?= dev
BUILD  := build/$(PRESET)
# CMake's own make runs below this one; without this, every level of it prints its
# "Entering/Leaving directory" lines.
MAKEFLAGS += --no-print-directory

.PHONY: all setup setup-run configure build run lint format test windows clean

all: build

# Everything the test layers need; `make run` installs only what building and running need.
setup:
	@scripts/setup.sh test

setup-run:
	@scripts/setup.sh run

configure: setup
	@cmake --preset $(PRESET) >/dev/null

# Everything: the program, the dev server, the page, every test program, benchmark and fuzz
# target.
build: configure
	@cmake --build --preset $(PRESET)

# Only what runs: the program (with the page compiled in) and the dev server. Options for the
# dev server go in DEVSERVER_ARGS, e.g. make run DEVSERVER_ARGS="--approval on".
run: setup-run
	@cmake --preset $(PRESET) >/dev/null
	@echo "Building the client and the local server (the first time takes some minutes)..."
	@cmake --build --preset $(PRESET) --target lumora lumora-devserver
	@DEVSERVER_ARGS="$(DEVSERVER_ARGS)" scripts/run.sh $(BUILD)

lint: build
	@scripts/lint.sh $(BUILD)

format:
	@scripts/format.sh

test: lint
	@scripts/test.sh $(BUILD)

# The Windows program and its installer, cross-built (build/windows/lumora.exe).
windows: setup
	@scripts/windows/build.sh

clean:
	rm -rf build ui/dist

# libFuzzer targets, each run for FUZZ_SECONDS (default 60) from its seeds; not part of `make test`.
.PHONY: fuzz
fuzz: setup
	@scripts/fuzz.sh

# The Debian package from a release build (packaging/linux/package.sh), with the release
# settings given: make package LUMORA_CLUB_URL=https://... LUMORA_KICK_ORIGIN=https://...
# LUMORA_UPDATE_PUBKEY=<Base64 of the signer's minisign .pub> gives
# build/release-linux/lumora_<version>_amd64.deb.
.PHONY: package
package: setup
	@packaging/linux/package.sh
