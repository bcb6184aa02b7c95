# Thin front for CMake: one command for each thing a newcomer wants.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Ninja where the machine has it, CMake's default generator otherwise.
GENERATOR := $(if $(shell command -v ninja 2>/dev/null),-G Ninja,)

.PHONY: all test test-sanitize demo shot bench clean

all:
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitize:
	cmake -S . -B $(SANITIZE_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DLECTOR_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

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

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
