# The two commands of the README:
#   make run    set up, build and start Orlinde with the sample tender package;
#               without a display: a screenshot of it on a virtual display
#               (build/orlinde-screenshot.png, or SCREENSHOT=path)
#   make test   set up, build and run every test
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
SCREENSHOT ?=

.PHONY: all setup configure build test run clean

all: build

setup:
	./scripts/setup

configure: setup
	cmake -S . -B $(BUILD_DIR) -G Ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

run: build
	./scripts/run-orlinde $(BUILD_DIR) $(SCREENSHOT)

clean:
	rm -rf $(BUILD_DIR)
