# Two commands do everything on a fresh Debian machine:
#   make run    install what is missing, build the program and its drivers,
#               start adc786 on the simulated board
#   make test   install what is missing, build everything, run every test
#
# Each driver choice builds in a folder of its own, so that switching never
# rebuilds or replaces the other:
#   build/          make run, make test:               libnt786.so is the simulated board
#   build-ioport/   make DRIVER=ioport run (or test):  libnt786.so drives the real board
DRIVER    ?= sim
BUILD     ?= $(if $(filter sim,$(DRIVER)),build,build-$(DRIVER))
BUILDTYPE ?= RelWithDebInfo
JOBS      ?= $(shell nproc)
# Tests run two to a core: the end-to-end tests spend much of their time
# waiting on a terminal, a pipe or a socket, and each waits for what it looks
# for rather than for a time, so a busy machine only makes them slower.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))
PREFIX    ?= /usr/local
DEMO_DIR  := $(BUILD)/demo
# What make run starts: the program and the driver libraries, no tests.
RUN_TARGETS := adc786 nt786 nt786-sim nt786-ioport

.PHONY: all deps configure build test test-vm run bench tidy clean
.PHONY: program install package

all: build

deps:
	@scripts/install-deps.sh

# Ninja shows the build as one progress line. A folder configured earlier
# with another generator is configured afresh (its demo/ folder stays).
configure: deps
	@if [ -f $(BUILD)/CMakeCache.txt ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' $(BUILD)/CMakeCache.txt; then \
	  echo "$(BUILD)/: configuring afresh for the Ninja generator"; \
	  rm -rf $(BUILD)/CMakeCache.txt $(BUILD)/CMakeFiles; \
	fi
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILDTYPE) -DADC786_DRIVER=$(DRIVER) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

program: configure
	@cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)

# The tests choose their drivers themselves: an ADC786_DRIVER of the caller's
# shell would switch the driver of every program they start.
test: build
	@cd $(BUILD) && env -u ADC786_DRIVER ctest --output-on-failure -j $(TEST_JOBS)

# The port I/O driver run for real: a small QEMU guest grants the port access
# this kernel refuses (tests/vm/; its own build folder, build-vm/).
test-vm: deps
	@JOBS=$(JOBS) tests/vm/run.sh build-vm

# The demo working directory is seeded once from demo/ and then kept, so that
# saved settings and exported scans survive between runs and the checkout
# stays clean.
run: program
	@mkdir -p $(DEMO_DIR)
	@for f in demo/*; do [ -e "$(DEMO_DIR)/$$(basename $$f)" ] || cp "$$f" "$(DEMO_DIR)/"; done
	@cd $(DEMO_DIR) && ../adc786

# The benchmarks compare with other programs: datamash (stats_bench.sh).
bench: build
	@scripts/install-deps.sh datamash
	@bench/run-all.sh $(BUILD)

# The checks of .clang-tidy over the whole tree, in a clang build folder of
# their own (build-tidy/) whose compile commands they read.
tidy:
	@scripts/install-deps.sh clang clang-tidy-14
	@cmake -S . -B build-tidy -G Ninja -DCMAKE_BUILD_TYPE=$(BUILDTYPE) -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
	@cmake --build build-tidy -j $(JOBS)
	@run-clang-tidy-14 -p build-tidy -j $(JOBS) -quiet '$(CURDIR)/(src|drivers|bench|tests|fuzz)/'

# bin/adc786, lib/adc786/ (both drivers and the chosen libnt786.so) and
# share/ under PREFIX. Only what is installed is built, no tests.
install: configure
	@cmake --build $(BUILD) -j $(JOBS) --target installed_files
	@cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, adc786_VERSION-1_ARCH.deb in the build folder.
package: configure
	@cmake --build $(BUILD) -j $(JOBS) --target installed_files
	@cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
