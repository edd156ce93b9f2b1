# Two commands do everything on a fresh Debian machine:
#   make run    install what is missing, build, start adc786 on the simulated board
#   make test   install what is missing, build, run every test
BUILD     ?= build
DRIVER    ?= sim
BUILDTYPE ?= RelWithDebInfo
JOBS      ?= $(shell nproc)
DEMO_DIR  := $(BUILD)/demo

.PHONY: all deps configure build test test-vm run bench clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILDTYPE) -DADC786_DRIVER=$(DRIVER) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The port I/O driver run for real: a small QEMU guest grants the port access
# this kernel refuses (tests/vm/; its own build folder, build-vm/).
test-vm: deps
	@tests/vm/run.sh build-vm

# The demo working directory is seeded once from demo/ and then kept, so that
# saved settings and exported scans survive between runs and the checkout
# stays clean.
run: build
	@mkdir -p $(DEMO_DIR)
	@for f in demo/*; do [ -e "$(DEMO_DIR)/$$(basename $$f)" ] || cp "$$f" "$(DEMO_DIR)/"; done
	@cd $(DEMO_DIR) && ../adc786

bench: build
	@bench/run-all.sh $(BUILD)

clean:
	rm -rf $(BUILD)
