# Thin front for CMake: one command for each thing a newcomer wants. The settings of each build
# are CMake presets (CMakePresets.json); BUILD and the others only move the folders.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60
# Ninja where the machine has it, CMake's default generator otherwise.
GENERATOR := $(if $(shell command -v ninja 2>/dev/null),-G Ninja,)

.PHONY: all test test-unit test-sanitize fuzz demo shot bench install deb clean

all:
	cmake --preset default -B $(BUILD) $(GENERATOR) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-unit: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -L unit

test-sanitize:
	cmake --preset sanitize -B $(SANITIZE_BUILD) $(GENERATOR) $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS, all at once; a finding fails.
fuzz:
	cmake --preset fuzz -B $(FUZZ_BUILD) $(GENERATOR) $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	bash tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

demo: all
	rm -rf $(BUILD)/demo
	$(BUILD)/zine build examples/demo/demo.txt $(BUILD)/demo
	cd $(BUILD)/demo && ../lector

# The demo's reading screen as a picture, for README.
shot: all
	rm -rf $(BUILD)/shot-demo
	$(BUILD)/zine build examples/demo/demo.txt $(BUILD)/shot-demo
	$(BUILD)/zine shot $(BUILD)/shot-demo --page 3 -o $(BUILD)/demo-page-3.png

bench: all
	$(BUILD)/lector_bench

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

deb: all
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
