# The two commands of the README: `make run` and `make test`.
PRESET ?= dev
BUILD  := build/$(PRESET)

.PHONY: all setup build run test windows clean

all: build

setup:
	@scripts/setup.sh

build: setup
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET)

run: build
	@scripts/run.sh $(BUILD)

test: build
	@scripts/test.sh $(BUILD)

# The Windows program and its installer, cross-built (build/windows/lumora.exe).
windows: setup
	@scripts/windows/build.sh

clean:
	rm -rf build ui/dist
