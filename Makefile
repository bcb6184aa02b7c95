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
# Ninja where the machine has it, CMake's default generator otherwise; a build folder keeps
# the generator it was made with.
NINJA := $(if $(shell command -v ninja 2>/dev/null),-G Ninja,)
generator = $(if $(wildcard $(1)/CMakeCache.txt),,$(NINJA))
# Each target first installs the groups of packages/list it needs, where they are missing.
PACKAGES := bash packages/install

# Debian's emscripten runs its JavaScript optimiser on the machine's node, which does not look
# for acorn in Debian's module folder unless told.
WEB_ENV := NODE_PATH=/usr/share/nodejs

.PHONY: all configure programs test test-unit test-sanitize fuzz demo shot bench install deb clean web bench-web

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	@$(PACKAGES) build
	cmake --preset default -B $(BUILD) $(call generator,$(BUILD)) $(CMAKE_FLAGS)

# Every test, so nothing may be left out of the build; the browser suite and the xterm test
# only where their packages can be had (where not, each is skipped and says so).
test:
	@$(PACKAGES) build test
	@$(PACKAGES) --optional web
	@$(PACKAGES) --optional browser
	@$(PACKAGES) --optional xterm
	$(MAKE) --no-print-directory all CMAKE_FLAGS="-DLECTOR_REQUIRE_ALL=ON $(CMAKE_FLAGS)"
	@if command -v emcc >/dev/null; then $(MAKE) --no-print-directory web; fi
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-unit:
	@$(PACKAGES) build test
	$(MAKE) --no-print-directory all CMAKE_FLAGS="-DLECTOR_REQUIRE_ALL=ON $(CMAKE_FLAGS)"
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -L unit

test-sanitize:
	@$(PACKAGES) build test
	cmake --preset sanitize -B $(SANITIZE_BUILD) $(call generator,$(SANITIZE_BUILD)) \
	  -DLECTOR_REQUIRE_ALL=ON $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS, all at once; a finding fails.
fuzz:
	@$(PACKAGES) build fuzz
	cmake --preset fuzz -B $(FUZZ_BUILD) $(call generator,$(FUZZ_BUILD)) $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	bash tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The demo is built again only when its source changed, so that its bookmark stays between runs.
# Only the two programs are built for it.
demo: programs $(BUILD)/demo/PANTALLA.DAT
	cd $(BUILD)/demo && ../lector

programs: configure
	cmake --build $(BUILD) -j $(JOBS) --target lector zine

$(BUILD)/demo/PANTALLA.DAT: examples/demo/demo.txt | programs
	rm -rf $(BUILD)/demo
	$(BUILD)/zine build examples/demo/demo.txt $(BUILD)/demo

# The browser edition in $(WEB_BUILD)/site; the font table comes from the native build.
web: all
	@$(PACKAGES) web
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) $(call generator,$(WEB_BUILD)) -DCMAKE_BUILD_TYPE=Release \
	  -DLECTOR_VGA_FONT_TABLE=$(abspath $(BUILD))/generated/vga_font_table.cpp $(CMAKE_FLAGS)
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

# The demo's reading screen as a picture, for README.
shot: all
	rm -rf $(BUILD)/shot-demo
	$(BUILD)/zine build examples/demo/demo.txt $(BUILD)/shot-demo
	$(BUILD)/zine shot $(BUILD)/shot-demo --page 3 -o $(BUILD)/demo-page-3.png

# The figures also go to docs/figures.md, which the rest of the documentation links to.
bench:
	@$(PACKAGES) bench
	$(MAKE) --no-print-directory all
	$(BUILD)/lector_bench --benchmark_out=$(BUILD)/bench.json --benchmark_out_format=json
	bash bench/shelf_export_bench.sh $(BUILD)/zine | tee $(BUILD)/bench-lines.txt
	bash bench/search_shelf_bench.sh $(BUILD)/zine $(BUILD) | tee -a $(BUILD)/bench-lines.txt
	LECTOR_ZINE=$(abspath $(BUILD))/zine LECTOR_SOURCE_DIR=$(CURDIR) \
	  LECTOR_CHROMIUM=$$(command -v chromium-headless-shell || command -v chromium) \
	  node bench/shelf_search_bench.mjs | tee $(BUILD)/bench-search.txt
	python3 bench/figures.py $(BUILD)/bench.json $(BUILD)/bench-lines.txt \
	  $(BUILD)/bench-search.txt > docs/figures.md

# Transfer size, load to first frame and key to frame of the browser edition, and the terminal's
# key to frame beside it.
bench-web: web
	@$(PACKAGES) bench browser
	LECTOR_ZINE=$(abspath $(BUILD))/zine LECTOR_SOURCE_DIR=$(CURDIR) \
	  LECTOR_CHROMIUM=$$(command -v chromium-headless-shell || command -v chromium) \
	  node bench/browser_bench.mjs
	python3 bench/terminal_key_to_frame.py $(BUILD)/lector $(BUILD)/zine examples/demo/demo.txt

# Both take the browser edition too where emscripten is installed.
install: all
	@if command -v emcc >/dev/null; then $(MAKE) --no-print-directory web; fi
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

# The package holds the browser reader unless -DLECTOR_WEB=OFF says to leave it out.
deb: all
	@$(PACKAGES) test
	@if ! grep -qx 'LECTOR_WEB:BOOL=OFF' $(BUILD)/CMakeCache.txt; then \
	  $(PACKAGES) web || { echo "make deb: the package holds the browser reader, which needs" \
	    "emscripten; make deb CMAKE_FLAGS=-DLECTOR_WEB=OFF makes one without it" >&2; exit 1; }; \
	  $(MAKE) --no-print-directory web; \
	fi
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(WEB_BUILD)

# README's two commands on a bare Debian 12 root of their own (as root; elsewhere a skip).
.PHONY: fresh-check
fresh-check:
	JOBS=$(JOBS) bash tests/fresh/fresh_check.sh
