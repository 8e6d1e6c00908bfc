# The two commands of the README: `make run` and `make test` (which lints first).
PRESET ?= dev
BUILD  := build/$(PRESET)

.PHONY: all setup build run lint format test windows clean

all: build

setup:
	@scripts/setup.sh

build: setup
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET)

run: build
	@scripts/run.sh $(BUILD)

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
