# Thin front for CMake: one command for each thing a newcomer wants. The settings of each build
# are CMake presets (CMakePresets.json); BUILD and the others only move the folders.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
WEB_BUILD ?= build-web
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60
# Ninja where the machine has it, CMake's default generator otherwise.
GENERATOR := $(if $(shell command -v ninja 2>/dev/null),-G Ninja,)

# Debian's emscripten runs its JavaScript optimiser on the machine's node, which does not look
# for acorn in Debian's module folder unless told.
WEB_ENV := NODE_PATH=/usr/share/nodejs
# make test builds the browser edition too where emscripten is installed.
WEB_IF_POSSIBLE := $(if $(shell command -v emcc 2>/dev/null),web,)

.PHONY: all test test-unit test-sanitize fuzz demo shot bench install deb clean web bench-web

all:
	cmake --preset default -B $(BUILD) $(GENERATOR) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: all $(WEB_IF_POSSIBLE)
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

# The browser edition in $(WEB_BUILD)/site; the font table comes from the native build.
web: all
	@command -v emcmake >/dev/null || { echo "make web needs emscripten (apt-get install emscripten)" >&2; exit 1; }
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=MinSizeRel \
	  -DLECTOR_VGA_FONT_TABLE=$(abspath $(BUILD))/generated/vga_font_table.cpp $(CMAKE_FLAGS)
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

# The demo's reading screen as a picture, for README.
shot: all
	rm -rf $(BUILD)/shot-demo
	$(BUILD)/zine build examples/demo/demo.txt $(BUILD)/shot-demo
	$(BUILD)/zine shot $(BUILD)/shot-demo --page 3 -o $(BUILD)/demo-page-3.png

bench: all
	$(BUILD)/lector_bench

# Transfer size, load to first frame and key to frame of the browser edition, and the terminal's
# key to frame beside it.
bench-web: web
	LECTOR_ZINE=$(abspath $(BUILD))/zine LECTOR_SOURCE_DIR=$(CURDIR) \
	  LECTOR_CHROMIUM=$$(command -v chromium-headless-shell || command -v chromium) \
	  node bench/browser_bench.mjs
	python3 bench/terminal_key_to_frame.py $(BUILD)/lector $(BUILD)/zine examples/demo/demo.txt

# Both take the browser edition too where emscripten is installed.
install: all $(WEB_IF_POSSIBLE)
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

deb: all $(WEB_IF_POSSIBLE)
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(WEB_BUILD)
