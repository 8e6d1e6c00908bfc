# The two commands of the README: `make run` and `make test`.
PRESET ?= dev
BUILD  := build/$(PRESET)

.PHONY: all setup build run test clean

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

clean:
	rm -rf build ui/dist
