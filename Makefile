# The two commands of the README: `make run` and `make test`. Both install
# what a fresh Debian machine lacks, then build.
SHELL := /bin/bash
BUILD := build
SANITIZE_BUILD := build-sanitize
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 20
JOBS ?= 2
PREFIX ?=
PACKAGES := cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev \
  clang libclang-rt-14-dev libsqlite3-dev openssh-server openssh-client rsync sshfs

.PHONY: deps build test test-sanitize fuzz run bench format clean install screenshots

deps:
	@missing=""; \
	for package in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$package 2>/dev/null | grep -q "ok installed" || missing="$$missing $$package"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  sudo=""; [ "$$(id -u)" = 0 ] || sudo=sudo; \
	  $$sudo apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $$sudo apt-get install -y -q --no-install-recommends $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-sanitize
	$(MAKE) --no-print-directory fuzz

test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DYAV_SANITIZE=ON \
	  -DYAV_BUILD_BENCH=OFF
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

DEMO ?=

# Each fuzz target runs FUZZ_SECONDS from the seeds in fuzz/corpus; what it
# finds new goes to the build directory, never into the repository.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DYAV_FUZZ=ON -DYAV_BUILD_TESTS=OFF -DYAV_BUILD_BENCH=OFF -DYAV_BUILD_GUI=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target databank_fuzz inbox_fuzz text_fuzz
	for target in databank inbox text; do \
	  mkdir -p $(FUZZ_BUILD)/corpus-$$target && \
	  $(FUZZ_BUILD)/fuzz/$${target}_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=8192 \
	    -print_final_stats=1 $(FUZZ_BUILD)/corpus-$$target fuzz/corpus/$$target || exit 1; \
	done

run: build
ifeq ($(DEMO),cluster)
	scripts/run-cluster $(BUILD) $(PREFIX)
else
	scripts/run-agent $(BUILD) $(PREFIX)
endif

install: build
	cmake --install $(BUILD) $(if $(INSTALL_PREFIX),--prefix "$(INSTALL_PREFIX)")

screenshots: build
	scripts/screenshots $(BUILD) docs

bench: build
	$(BUILD)/bench/yav_bench
	$(BUILD)/bench/yav_peers_bench

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)

# The hammers between two client mounts of a GlusterFS volume on this
# machine, beside the same workload on local disk (root and /dev/fuse).
# SHARED_OPTIONS: --quick, --with-defaults.
SHARED_OPTIONS ?=
.PHONY: test-shared
test-shared: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS) --target shared_hammers
	scripts/test-shared $(BUILD) $(SHARED_OPTIONS)
